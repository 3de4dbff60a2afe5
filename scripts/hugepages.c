/* Preloaded into the compilers of scripts/test: their large anonymous mappings (GCC's garbage-
 * collected pages come from mmap) are asked for transparent huge pages, which spares the compiler
 * much of its time in page faults and TLB misses. Only the processes that load it are touched;
 * the machine's setting stays as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

enum { kLargeMapping = 1 << 20 };

typedef void* (*MmapFunction)(void*, size_t, int, int, int, off_t);

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    static MmapFunction next;
    if (!next) next = (MmapFunction)dlsym(RTLD_NEXT, "mmap");
    void* mapping = next(address, length, protection, flags, fd, offset);
    if (mapping != MAP_FAILED && length >= kLargeMapping && (flags & MAP_ANONYMOUS) &&
        (flags & MAP_PRIVATE))
        madvise(mapping, length, MADV_HUGEPAGE);
    return mapping;
}

/* The same function under its large-file name (off_t is 64 bits on x86_64). */
void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset)
    __attribute__((alias("mmap")));
