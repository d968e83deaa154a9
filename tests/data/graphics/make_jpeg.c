/* Writes the JPEG fixtures with libjpeg: cc make_jpeg.c -ljpeg && ./a.out
   blocks.jpg: 16 x 8, quality 100, no chroma subsampling; the left 8 x 8 block is (200, 30, 40),
   the right one (20, 90, 220). Flat blocks keep only their DC term, so a decoder gives back these
   colours within a step or two of rounding.
   grey.jpg: 8 x 8 grey-scale, every pixel 77. */
#include <stdio.h>
#include <jpeglib.h>

static void write(const char* name, int width, int height, int components, J_COLOR_SPACE space,
                  const unsigned char* pixels) {
  struct jpeg_compress_struct c;
  struct jpeg_error_mgr e;
  FILE* f = fopen(name, "wb");
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = (JSAMPROW)(pixels + c.next_scanline * width * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  fclose(f);
}

int main(void) {
  unsigned char blocks[8 * 16 * 3], grey[8 * 8];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      unsigned char* p = blocks + (y * 16 + x) * 3;
      p[0] = x < 8 ? 200 : 20;
      p[1] = x < 8 ? 30 : 90;
      p[2] = x < 8 ? 40 : 220;
    }
  for (int i = 0; i < 64; ++i) grey[i] = 77;
  write("blocks.jpg", 16, 8, 3, JCS_RGB, blocks);
  write("grey.jpg", 8, 8, 1, JCS_GRAYSCALE, grey);
  return 0;
}
