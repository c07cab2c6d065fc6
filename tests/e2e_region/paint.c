/* Paints rectangles of the root window's background with solid colours, so every window of the
 * test (and of a window manager) stays above them. Prints "ready" once painted and stays until
 * it is killed.  Usage: paint X,Y,W,H,RRGGBB ... */
#include <X11/Xlib.h>
#include <stdio.h>

#include "../support/root_paint.h"

int main(int argc, char** argv) {
  RootPaint p;
  if (root_paint_begin(&p, 0)) return 1;
  for (int i = 1; i < argc; i++) {
    int x, y;
    unsigned rw, rh, rgb;
    if (sscanf(argv[i], "%d,%d,%u,%u,%x", &x, &y, &rw, &rh, &rgb) != 5) {
      fprintf(stderr, "bad rectangle %s\n", argv[i]);
      return 2;
    }
    XSetForeground(p.d, p.gc, rgb); /* 24-bit TrueColor: 0xRRGGBB */
    XFillRectangle(p.d, p.pm, p.gc, x, y, rw, rh);
  }
  root_paint_show(&p);
}
