#pragma once
// Saves the frame at half its width and height as a numbered series of
// uncompressed BMP files, for recording a sequence of frames. The frame is
// the device's back buffer, read back after it is drawn.

#include "common/String.h"

#include <cstdint>
#include <string>
#include <vector>

class Graphics;

class FrameCapture
{
  public:
    // Deletes the earlier series of `prefix` (from number 1 up to the first
    // number without a file). `folder` (ending in a separator) holds the
    // "VideoCap" folder; empty: the folder of the program's own files.
    FrameCapture(Graphics& graphics, const String& prefix, const String& folder = String());
    virtual ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // Writes the next file of the series (creating "VideoCap" when it is missing);
    // false when there is no frame to read or the file cannot be written.
    bool Capture();
    // "VideoCap\<prefix><four-digit number>.bmp" of the current number, which then rises by one.
    String NextFileName();

    // The size of the images: half the back buffer's, rounded down.
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }

  private:
    // Reads the back buffer's top-left 2 width x 2 height pixels, every second one of each
    // row and column, into `pixels`.
    bool ReadFrame();
    std::string PathOf(const String& name) const;

    String prefix;
    Graphics& graphics;
    int32_t counter = 1;
    String folder;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // B, G, R, 0 per pixel, rows top first
};
