// genassets <folder>: writes the demo's image files into <folder>: the six faces of the
// sky cube map (cm_*.jpg), the basin mask (basinMask.bmp) and the floor texture (clover.jpg).
// Everything is computed here, deterministically, so every build has the same images.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
  double r, g, b;
};

struct Image {
  int width, height;
  std::vector<std::uint8_t> rgb;  // rows top to bottom
  Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}
  void Set(int x, int y, Rgb c) {
    std::uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0, 1.0) * 255.0 + 0.5);
    p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0, 1.0) * 255.0 + 0.5);
    p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0, 1.0) * 255.0 + 0.5);
  }
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Smooth value noise on a lattice, hashed from integer coordinates (repeatable).
double Hash(int x, int y, int z) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(z) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double Smooth(double t) { return t * t * (3 - 2 * t); }

double Noise3(double x, double y, double z) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y)),
            zi = static_cast<int>(std::floor(z));
  const double fx = Smooth(x - xi), fy = Smooth(y - yi), fz = Smooth(z - zi);
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  double c[2][2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) c[i][j][k] = Hash(xi + i, yi + j, zi + k);
  const double x00 = lerp(c[0][0][0], c[1][0][0], fx), x10 = lerp(c[0][1][0], c[1][1][0], fx),
               x01 = lerp(c[0][0][1], c[1][0][1], fx), x11 = lerp(c[0][1][1], c[1][1][1], fx);
  return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

double Fractal(double x, double y, double z) {
  double sum = 0, amplitude = 0.5, frequency = 1;
  for (int octave = 0; octave < 5; ++octave) {
    sum += amplitude * Noise3(x * frequency, y * frequency, z * frequency);
    amplitude *= 0.5;
    frequency *= 2;
  }
  return sum;
}

// Sky colour seen in direction (x, y, z), y up: a blue gradient with clouds above the
// horizon and a dark sea-green ground below it.
Rgb Sky(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  x /= length;
  y /= length;
  z /= length;
  if (y < 0) {
    const Rgb horizon{0.55, 0.62, 0.60}, ground{0.18, 0.26, 0.22};
    return Mix(horizon, ground, std::min(1.0, -y * 3));
  }
  const Rgb horizon{0.78, 0.86, 0.95}, zenith{0.16, 0.38, 0.78};
  Rgb c = Mix(horizon, zenith, std::pow(y, 0.6));
  const double cloud = Fractal(x * 4 + 11, y * 4, z * 4 - 7);
  const double cover = std::clamp((cloud - 0.48) * 4.0, 0.0, 1.0) * std::min(1.0, y * 6);
  return Mix(c, Rgb{0.97, 0.97, 0.98}, cover * 0.85);
}

// One cube-map face: `dir` maps face coordinates (s, t in -1..1, t down) to a direction.
Image Face(int size, const std::function<std::array<double, 3>(double, double)>& dir) {
  Image image(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double s = (x + 0.5) / size * 2 - 1, t = (y + 0.5) / size * 2 - 1;
      const auto d = dir(s, t);
      image.Set(x, y, Sky(d[0], d[1], d[2]));
    }
  return image;
}

// Clover leaves scattered over grass; tiles seamlessly.
Image Clover(int size) {
  Image image(size, size);
  const Rgb grass{0.22, 0.42, 0.14}, leaf{0.30, 0.62, 0.20}, vein{0.62, 0.80, 0.55};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double u = static_cast<double>(x) / size, v = static_cast<double>(y) / size;
      const double shade = Fractal(u * 8, v * 8, 3.0);
      Rgb c = Mix(grass, Rgb{0.14, 0.30, 0.10}, shade * 0.8);
      // Four clover plants per cell of a 4 x 4 tiling, each with three heart-shaped leaves.
      const double cu = u * 4 - std::floor(u * 4) - 0.5, cv = v * 4 - std::floor(v * 4) - 0.5;
      const double r = std::sqrt(cu * cu + cv * cv), a = std::atan2(cv, cu);
      const double petal = 0.30 * std::fabs(std::cos(1.5 * a)) + 0.04;
      if (r < petal) {
        c = Mix(leaf, vein, std::exp(-std::pow(std::fabs(std::sin(1.5 * a)) * 12, 2)) * 0.6);
        if (r < 0.03) c = vein;
      }
      image.Set(x, y, c);
    }
  return image;
}

bool WriteJpeg(const std::string& path, const Image& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + static_cast<size_t>(info.next_scanline) * image.width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// 24-bit bottom-up BMP with BITMAPINFOHEADER.
bool WriteBmp(const std::string& path, const Image& image) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
  const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(image.height);
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + dataSize);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(image.width));
  Put32(out, static_cast<std::uint32_t>(image.height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, dataSize);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint8_t* row = image.rgb.data() + static_cast<size_t>(y) * image.width * 3;
    for (int x = 0; x < image.width; ++x) {
      out.push_back(row[x * 3 + 2]);
      out.push_back(row[x * 3 + 1]);
      out.push_back(row[x * 3 + 0]);
    }
    for (std::uint32_t pad = static_cast<std::uint32_t>(image.width) * 3; pad < stride; ++pad) out.push_back(0);
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return (std::fclose(file) == 0) && written;
}

// White where the water may move, black on the rim: a rounded basin with a small island.
// Grey slopes between them give the floor its relief; only green below 128 locks a cell.
Image BasinMask(int size) {
  Image image(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size * 2 - 1, v = (y + 0.5) / size * 2 - 1;
      // Rounded-square distance: 1 at the basin's edge.
      const double edge = std::pow(std::pow(std::fabs(u), 6) + std::pow(std::fabs(v), 6), 1.0 / 6) / 0.86;
      double depth = std::clamp((1.0 - edge) * 7.0, 0.0, 1.0);
      const double ix = u - 0.35, iy = v + 0.3;
      const double island = std::sqrt(ix * ix + iy * iy) / 0.14;
      depth = std::min(depth, std::clamp((island - 1.0) * 2.5, 0.0, 1.0));
      const double g = depth * (0.85 + 0.15 * Fractal(u * 3 + 5, v * 3, 1.0));
      image.Set(x, y, Rgb{g, g, g});
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: genassets <folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  constexpr int kFace = 256;
  using Dir = std::array<double, 3>;
  // OpenGL cube-map face orientation (s to the right, t down on each face).
  const struct {
    const char* file;
    std::function<Dir(double, double)> dir;
  } faces[] = {
      {"cm_left.jpg", [](double s, double t) { return Dir{1, -t, -s}; }},    // +X
      {"cm_right.jpg", [](double s, double t) { return Dir{-1, -t, s}; }},   // -X
      {"cm_top.jpg", [](double s, double t) { return Dir{s, 1, t}; }},       // +Y
      {"cm_bottom.jpg", [](double s, double t) { return Dir{s, -1, -t}; }},  // -Y
      {"cm_back.jpg", [](double s, double t) { return Dir{s, -t, 1}; }},     // +Z
      {"cm_front.jpg", [](double s, double t) { return Dir{-s, -t, -1}; }},  // -Z
  };
  bool ok = true;
  for (const auto& face : faces) ok = WriteJpeg(folder + face.file, Face(kFace, face.dir)) && ok;
  ok = WriteBmp(folder + "basinMask.bmp", BasinMask(128)) && ok;
  ok = WriteJpeg(folder + "clover.jpg", Clover(256)) && ok;
  if (!ok) {
    std::fprintf(stderr, "genassets: could not write the images into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
