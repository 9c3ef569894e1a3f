// The image decoders of stb_image, compiled on their own: on hostile
// coefficients its JPEG transform overflows signed integers (garbage pixels,
// nothing worse), so this file alone is built with wrapping arithmetic.

#include "platform/d3dx/StbImageConfig.h"

#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop
