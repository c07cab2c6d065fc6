/* Painting the test display's root window background: a pixmap the size of the screen, filled
   with one colour, that the caller draws on; shown as the background, after which the program
   prints "ready" and stays (keeping the pixmap alive) until it is killed. */
#pragma once
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

typedef struct {
  Display* d;
  int screen;
  Window root;
  Pixmap pm;
  GC gc;
} RootPaint;

/* Answers 0, or 1 when there is no display (said on standard error). */
static int root_paint_begin(RootPaint* p, unsigned long fill) {
  p->d = XOpenDisplay(NULL);
  if (!p->d) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  p->screen = DefaultScreen(p->d);
  p->root = RootWindow(p->d, p->screen);
  unsigned w = (unsigned)DisplayWidth(p->d, p->screen), h = (unsigned)DisplayHeight(p->d, p->screen);
  p->pm = XCreatePixmap(p->d, p->root, w, h, (unsigned)DefaultDepth(p->d, p->screen));
  p->gc = XCreateGC(p->d, p->pm, 0, NULL);
  XSetForeground(p->d, p->gc, fill);
  XFillRectangle(p->d, p->pm, p->gc, 0, 0, w, h);
  return 0;
}

static void root_paint_show(RootPaint* p) {
  XSetWindowBackgroundPixmap(p->d, p->root, p->pm);
  XClearWindow(p->d, p->root);
  XSync(p->d, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) pause();
}
