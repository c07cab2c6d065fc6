/* Paints rectangles of the root window's background with solid colours, so every window of the
 * test (and of a window manager) stays above them. Prints "ready" once painted and stays until
 * it is killed.  Usage: paint X,Y,W,H,RRGGBB ... */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  unsigned w = (unsigned)DisplayWidth(d, screen), h = (unsigned)DisplayHeight(d, screen);
  Pixmap pm = XCreatePixmap(d, root, w, h, (unsigned)DefaultDepth(d, screen));
  GC gc = XCreateGC(d, pm, 0, NULL);
  XSetForeground(d, gc, 0);
  XFillRectangle(d, pm, gc, 0, 0, w, h);
  for (int i = 1; i < argc; i++) {
    int x, y;
    unsigned rw, rh, rgb;
    if (sscanf(argv[i], "%d,%d,%u,%u,%x", &x, &y, &rw, &rh, &rgb) != 5) {
      fprintf(stderr, "bad rectangle %s\n", argv[i]);
      return 2;
    }
    XSetForeground(d, gc, rgb); /* 24-bit TrueColor: 0xRRGGBB */
    XFillRectangle(d, pm, gc, x, y, rw, rh);
  }
  XSetWindowBackgroundPixmap(d, root, pm);
  XClearWindow(d, root);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) pause();
}
