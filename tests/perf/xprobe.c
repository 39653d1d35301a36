// A tiny X client for the window benchmark: it watches the screen for the first painted pixel
// and plays a finger (the mouse) and keys through XTEST, with timestamps on CLOCK_MONOTONIC so
// the driver can put them beside the ones it takes itself.
//   xprobe paint TIMEOUT_S [MS]   waits until a pixel of the screen's middle band is no longer
//                                 black, looking every MS milliseconds (default 4); prints the
//                                 time (ns) it saw it, or exits 1 on timeout
//   xprobe drag HZ SECONDS X,Y... presses at the first point, moves along the polyline (closed:
//                                 it returns to the first point and goes round again) at a steady
//                                 speed for SECONDS, one motion per 1/HZ s, then releases
//   xprobe click X Y              a press and release
//   xprobe key NAME               a key press and release (an X keysym name, e.g. Escape)
//   xprobe shot FILE              the whole screen as a PNG, to look at
//   xprobe hide                   unmaps every mapped top-level window, as a window manager
//                                 does on minimising, and prints their ids
//   xprobe show ID...             maps those windows again
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <math.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void sleep_until(int64_t ns) {
  struct timespec t = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0) {
  }
}

// A band across the middle of the screen, where both programs' windows lie once mapped.
static int painted(Display* display, Window root, int width, int height) {
  const int band = 8;
  XImage* image = XGetImage(display, root, 0, height / 2 - band / 2, (unsigned)width, band, AllPlanes, ZPixmap);
  if (!image) return 0;
  int found = 0;
  for (int y = 0; y < band && !found; ++y)
    for (int x = 0; x < width && !found; x += 2) found = (XGetPixel(image, x, y) & 0xffffff) != 0;
  XDestroyImage(image);
  return found;
}

// Sampled at an interval, not in a tight loop: each look is a round trip that keeps the X
// server busy, on the same cores as the program whose first paint it waits for.
static int paint(Display* display, double timeout, double interval) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  const int64_t end = now_ns() + (int64_t)(timeout * 1e9);
  printf("ready %lld\n", (long long)now_ns());
  fflush(stdout);
  const int64_t step = (int64_t)(interval * 1e6);
  for (int64_t next = now_ns(); now_ns() < end; next += step) {
    if (painted(display, root, width, height)) {
      printf("painted %lld\n", (long long)now_ns());
      return 0;
    }
    sleep_until(next + step);
  }
  return 1;
}

static int hide(Display* display) {
  Window root, parent, *children = NULL;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 2;
  int hidden = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || a.override_redirect || a.class != InputOutput ||
        a.map_state != IsViewable)
      continue;
    XUnmapWindow(display, children[i]);
    printf("%lu\n", (unsigned long)children[i]);
    ++hidden;
  }
  if (children) XFree(children);
  return hidden ? 0 : 1;
}

static void move_to(Display* display, double x, double y) {
  XTestFakeMotionEvent(display, -1, (int)lround(x), (int)lround(y), CurrentTime);
  XFlush(display);
}

static int drag(Display* display, double hz, double seconds, int count, char** points) {
  double* xs = calloc((size_t)count + 1, sizeof(double));
  double* ys = calloc((size_t)count + 1, sizeof(double));
  if (!xs || !ys) return 2;
  for (int i = 0; i < count; ++i) {
    if (sscanf(points[i], "%lf,%lf", &xs[i], &ys[i]) != 2) {
      fprintf(stderr, "xprobe: bad point %s\n", points[i]);
      return 2;
    }
  }
  xs[count] = xs[0], ys[count] = ys[0];
  double length = 0;
  for (int i = 0; i < count; ++i) length += hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i]);
  // One round of the polyline every two seconds, however long it is.
  const double speed = length / 2.0;
  const int steps = (int)lround(seconds * hz);
  move_to(display, xs[0], ys[0]);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  const int64_t start = now_ns();
  for (int step = 1; step <= steps; ++step) {
    sleep_until(start + (int64_t)(step * 1e9 / hz));
    double along = fmod(speed * step / hz, length > 0 ? length : 1);
    int i = 0;
    while (i < count - 1 && along > hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i])) {
      along -= hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i]);
      ++i;
    }
    const double segment = hypot(xs[i + 1] - xs[i], ys[i + 1] - ys[i]);
    const double f = segment > 0 ? fmin(along / segment, 1) : 0;
    move_to(display, xs[i] + (xs[i + 1] - xs[i]) * f, ys[i] + (ys[i + 1] - ys[i]) * f);
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  free(xs);
  free(ys);
  return 0;
}

static int shot(Display* display, const char* path) {
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XImage* image = XGetImage(display, RootWindow(display, screen), 0, 0, (unsigned)width, (unsigned)height, AllPlanes,
                            ZPixmap);
  if (!image) return 1;
  png_image out;
  memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = (png_uint_32)width;
  out.height = (png_uint_32)height;
  out.format = PNG_FORMAT_RGB;
  unsigned char* rgb = malloc((size_t)width * (size_t)height * 3);
  if (!rgb) return 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      unsigned char* p = rgb + ((size_t)y * (size_t)width + (size_t)x) * 3;
      p[0] = (unsigned char)(pixel >> 16), p[1] = (unsigned char)(pixel >> 8), p[2] = (unsigned char)pixel;
    }
  XDestroyImage(image);
  const int ok = png_image_write_to_file(&out, path, 0, rgb, width * 3, NULL);
  free(rgb);
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: xprobe paint TIMEOUT [MS] | drag HZ SECONDS X,Y... | click X Y | key NAME | shot FILE\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xprobe: cannot open the display\n");
    return 2;
  }
  int status = 2;
  if (!strcmp(argv[1], "paint") && (argc == 3 || argc == 4)) {
    status = paint(display, atof(argv[2]), argc == 4 ? atof(argv[3]) : 4);
  } else if (!strcmp(argv[1], "drag") && argc >= 5) {
    status = drag(display, atof(argv[2]), atof(argv[3]), argc - 4, argv + 4);
  } else if (!strcmp(argv[1], "click") && argc == 4) {
    move_to(display, atof(argv[2]), atof(argv[3]));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    sleep_until(now_ns() + 30000000);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    status = 0;
  } else if (!strcmp(argv[1], "shot") && argc == 3) {
    status = shot(display, argv[2]);
  } else if (!strcmp(argv[1], "hide") && argc == 2) {
    status = hide(display);
  } else if (!strcmp(argv[1], "show") && argc >= 3) {
    for (int i = 2; i < argc; ++i) XMapWindow(display, (Window)strtoul(argv[i], NULL, 10));
    status = 0;
  } else if (!strcmp(argv[1], "key") && argc == 3) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    status = code ? 0 : 2;
  } else {
    fprintf(stderr, "xprobe: bad arguments\n");
  }
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
