/* Paints a PNG file on the root window's background at its top-left corner, so a screen capture
 * of the test display shows exactly those pixels. Prints "ready" once painted and stays until it
 * is killed.  Usage: paint_png FILE.png */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../support/root_paint.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: paint_png FILE.png\n");
    return 2;
  }
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, argv[1])) {
    fprintf(stderr, "cannot read %s: %s\n", argv[1], img.message);
    return 1;
  }
  img.format = PNG_FORMAT_BGRA; /* the byte order of a 24-bit TrueColor ZPixmap on little endian */
  unsigned char* px = malloc(PNG_IMAGE_SIZE(img));
  if (!px || !png_image_finish_read(&img, NULL, px, 0, NULL)) {
    fprintf(stderr, "cannot decode %s\n", argv[1]);
    return 1;
  }
  RootPaint p;
  if (root_paint_begin(&p, 0xffffff)) return 1;
  XImage* xi = XCreateImage(p.d, DefaultVisual(p.d, p.screen), (unsigned)DefaultDepth(p.d, p.screen), ZPixmap, 0,
                            (char*)px, img.width, img.height, 32, (int)img.width * 4);
  XPutImage(p.d, p.pm, p.gc, xi, 0, 0, 0, 0, img.width, img.height);
  root_paint_show(&p);
}
