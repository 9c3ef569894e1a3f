#pragma once
// What the game asks of stb_image: the four formats it ships, memory input
// only, and the largest side the DDS reader takes too. The decoders
// themselves are compiled in StbImage.cpp.

#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 8192
