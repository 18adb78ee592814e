// Fuzz targets of the imagery readers: what the camera subcommands, the
// photo shoot's saved points and the render client read from outside.
// Entries as in targets.h; listed in targets().
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvel::fuzz {

// camera-suggest's scene file (the boxes of a design): read, analysed, and
// the shot plan and the viewpoint suggestion made from it.
int camera_scene(const std::uint8_t* data, std::size_t size);
// The saved camera points file, as the photo shoot loads it.
int camera_points(const std::uint8_t* data, std::size_t size);
// render.json, as the render client loads it.
int render_settings(const std::uint8_t* data, std::size_t size);
// An answer body of the image service, with a success and an error status;
// a success's image is checked as a render is.
int render_answer(const std::uint8_t* data, std::size_t size);
// The bytes of an image: its size as the sniffer reads it, and whether it is
// a whole image.
int image_sizes(const std::uint8_t* data, std::size_t size);

}  // namespace morvel::fuzz
