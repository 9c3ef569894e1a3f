#pragma once
// The GUI thread's message queue. Retrieval order: posted messages, then the
// quit request, then input (window events turned into messages), then a paint
// when one is pending and painting is allowed (the window is shown and not
// minimised). GUI thread only.

#include "platform/window/Messages.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform
{

class MessageQueue;

// Moves pending input into a queue (the window does it from its events).
class InputSource
{
  public:
    virtual ~InputSource() = default;
    // Adds what is pending now, without waiting.
    virtual void Pump(MessageQueue& queue) = 0;
    // Waits up to `timeoutMs` for input and adds it.
    virtual void Wait(MessageQueue& queue, uint32_t timeoutMs) = 0;
};

class MessageQueue
{
  public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Not owned; none by default (then Get answers -1 instead of waiting forever).
    void SetInputSource(InputSource* source) { input = source; }

    void Post(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Input messages (the translator's).
    void PostInput(const Message& message);

    // Ends the loop once posted messages are drained; the code becomes the
    // quit message's wParam.
    void PostQuit(int exitCode);
    bool IsQuitPending() const { return quitPending; }

    // The paint-pending flag: set by Invalidate, cleared by Validate and by
    // retrieving the paint message.
    void Invalidate() { paintPending = true; }
    void Validate() { paintPending = false; }
    bool IsPaintPending() const { return paintPending; }
    void SetPaintAllowed(bool allowed) { paintAllowed = allowed; }
    bool IsPaintAllowed() const { return paintAllowed; }

    // The next message by priority; `remove` takes it out. False when nothing
    // is pending. Pumps the input source first.
    bool Peek(Message& out, bool remove);

    // Blocks until a message comes: 1 for a message, 0 for the quit message
    // (out.wParam holds the exit code), -1 when the queue is empty and has no
    // input source to wait on.
    int Get(Message& out);

    // Whether a message of this id is pending (posted or input; kMsgPaint and
    // kMsgQuit ask for the paint and the quit request). Pumps first.
    bool IsQueued(uint32_t id);

    // The idle test: nothing posted, no quit, no input and no allowed paint.
    // Pumps first.
    bool IsEmpty();

    // Drops every pending message, the quit request and the paint flag.
    void Clear();
    // Drops pending input only (the window that it was for is gone).
    void ClearInput() { inputs.clear(); }

    size_t PostedCount() const { return posted.size(); }
    size_t InputCount() const { return inputs.size(); }

  private:
    void Pump();
    bool PaintReady() const { return paintPending && paintAllowed; }

    std::deque<Message> posted;
    std::deque<Message> inputs;
    InputSource* input = nullptr;
    bool paintPending = false;
    bool paintAllowed = true;
    bool quitPending = false;
    int quitCode = 0;
};

} // namespace platform
