// The image decoders of stb_image, compiled on their own: on hostile files
// they overflow signed integers (garbage pixels, nothing worse) and copy zero
// bytes from a null buffer, so this file alone is built with wrapping
// arithmetic and without the undefined-behaviour checks.

#include "platform/d3dx/StbImageConfig.h"

#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop
