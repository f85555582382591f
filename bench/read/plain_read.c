// The baseline: read() of a whole file into fresh memory, best of N. The
// memory is mapped anew for every run, as the page's new array buffer is, so
// both pay for first touching their pages. Prints the best time in seconds.
#include <fcntl.h>
#include <sys/mman.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: plain_read FILE RUNS\n");
    return 2;
  }
  int runs = atoi(argv[2]);
  double best = 1e9;
  for (int run = 0; run < runs; run++) {
    double start = now();
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
      perror(argv[1]);
      return 1;
    }
    size_t size = (size_t)info.st_size, filled = 0;
    size_t mapped = size ? size : 1;
    unsigned char* data = mmap(NULL, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
      perror("mmap");
      return 1;
    }
    while (filled < size) {
      ssize_t n = read(fd, data + filled, size - filled);
      if (n <= 0) break;
      filled += (size_t)n;
    }
    close(fd);
    double took = now() - start;
    if (filled != size) {
      fprintf(stderr, "%s: short read\n", argv[1]);
      return 1;
    }
    // Touch the data so the read cannot be skipped.
    volatile unsigned char sink = data[size / 2];
    (void)sink;
    munmap(data, mapped);
    if (took < best) best = took;
  }
  printf("%.9f\n", best);
  return 0;
}
