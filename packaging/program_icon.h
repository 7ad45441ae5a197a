#pragma once

// The program's icon as PNG files, rendered from packaging/vantrel.svg at build time and built into
// the program, so that its windows show the icon wherever the program was installed.

#include <cstddef>
#include <span>

struct IconImage {
  int size;  // width and height in pixels
  const unsigned char* png;
  size_t png_size;
};

// Every size rendered, smallest first.
std::span<const IconImage> ProgramIconImages();
