/* Watches the screen the way a user's eyes and hands meet it, with the X server's own timing:
 *
 *   probe drag X0 Y0 X1 Y1 [key]
 *     (optionally presses the key combination, e.g. ctrl+shift+7), waits for a window titled
 *     "Seleccionar región" to lie over the monitor point X0,Y0, and at once drags from X0,Y0 to
 *     X1,Y1 with the first button. Prints "appeared_ms=A pressed_after_ms=P".
 *   probe painted X Y key
 *   probe painted X Y exec PROGRAM ARGS...
 *     presses the key combination (or starts the program) and waits until the pixel at X,Y
 *     changes from what it shows now, then keeps reading it for 400 ms. Prints "painted_ms=T
 *     first=P settled=Q": the first changed pixel value and the one it shows at the end (they
 *     differ when something else, such as a blank window, showed before the picture).
 *
 * Times are milliseconds from the start (or the key press). Gives up after 25 s (exit 2): the
 * suite also runs on a sanitized build under parallel load. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static const char* kTitle = "Seleccionar regi\xc3\xb3n";

static int titled(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False), name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* v = NULL;
  int ok = 0;
  if (XGetWindowProperty(d, w, name, 0, 64, False, utf8, &type, &format, &n, &after, &v) == Success && v &&
      type == utf8) {
    ok = strcmp((char*)v, kTitle) == 0;
    XFree(v);
  }
  return ok;
}

/* A viewable overlay window (searched among the root's children and theirs) covering x,y. */
static int overlay_over(Display* d, Window root, int x, int y) {
  Window r, p, *kids = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &r, &p, &kids, &n)) return 0;
  int found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
    if (x < a.x || y < a.y || x >= a.x + a.width || y >= a.y + a.height) continue;
    if (titled(d, kids[i])) {
      found = 1;
      break;
    }
    Window r2, p2, *inner = NULL;
    unsigned int m = 0;
    if (XQueryTree(d, kids[i], &r2, &p2, &inner, &m)) {
      for (unsigned int j = 0; j < m && !found; ++j) found = titled(d, inner[j]);
      if (inner) XFree(inner);
    }
  }
  if (kids) XFree(kids);
  return found;
}

static void press_keys(Display* d, const char* combo) {
  char buf[128];
  KeyCode codes[8];
  int n = 0;
  snprintf(buf, sizeof buf, "%s", combo);
  for (char* t = strtok(buf, "+"); t && n < 8; t = strtok(NULL, "+")) {
    const char* name = strcmp(t, "ctrl") == 0 ? "Control_L" : strcmp(t, "shift") == 0 ? "Shift_L" : t;
    codes[n++] = XKeysymToKeycode(d, XStringToKeysym(name));
  }
  for (int i = 0; i < n; ++i) XTestFakeKeyEvent(d, codes[i], True, CurrentTime);
  for (int i = n - 1; i >= 0; --i) XTestFakeKeyEvent(d, codes[i], False, CurrentTime);
  XFlush(d);
}

static unsigned long pixel(Display* d, Window root, int x, int y) {
  XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  unsigned long v = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return v;
}

/* Windows come and go while the tree is read: such errors only mean "not this one". */
static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d, (void)e;
  return 0;
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 2) return 1;
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(d);
  if (strcmp(argv[1], "drag") == 0 && argc >= 6) {
    int x0 = atoi(argv[2]), y0 = atoi(argv[3]), x1 = atoi(argv[4]), y1 = atoi(argv[5]);
    XTestFakeMotionEvent(d, -1, x0, y0, CurrentTime);
    XSync(d, False);
    double t0 = now_ms();
    if (argc >= 7) press_keys(d, argv[6]);
    while (!overlay_over(d, root, x0, y0)) {
      if (now_ms() - t0 > 25000) return 2;
      usleep(500);
    }
    double appeared = now_ms();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    double pressed = now_ms();
    for (int i = 1; i <= 4; ++i) {
      XTestFakeMotionEvent(d, -1, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, CurrentTime);
      XSync(d, False);
      usleep(15000);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    printf("appeared_ms=%.1f pressed_after_ms=%.1f released_at=%.1f\n", appeared - t0, pressed - appeared,
           wall.tv_sec * 1e3 + wall.tv_nsec / 1e6);
    return 0;
  }
  if (strcmp(argv[1], "painted") == 0 && argc >= 5) {
    int x = atoi(argv[2]), y = atoi(argv[3]);
    unsigned long before = pixel(d, root, x, y);
    double t0 = now_ms();
    if (strcmp(argv[4], "exec") == 0 && argc >= 6) {
      if (fork() == 0) {
        execvp(argv[5], argv + 5);
        _exit(127);
      }
    } else {
      press_keys(d, argv[4]);
    }
    unsigned long first;
    while ((first = pixel(d, root, x, y)) == before) {
      if (now_ms() - t0 > 25000) return 2;
      usleep(500);
    }
    const double painted = now_ms() - t0;
    unsigned long settled = first;
    for (double until = now_ms() + 400; now_ms() < until;) {
      settled = pixel(d, root, x, y);
      usleep(2000);
    }
    printf("painted_ms=%.1f first=%lu settled=%lu\n", painted, first, settled);
    return 0;
  }
  return 1;
}
