/* Preloaded into a client: counts the heap allocations of the whole process
 * (malloc, calloc, realloc and the aligned forms; operator new comes through
 * malloc). zv_alloc_count() reads the count. */
#include <stdatomic.h>
#include <stddef.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static atomic_long g_count;

static void counted(void) { atomic_fetch_add_explicit(&g_count, 1, memory_order_relaxed); }

void* malloc(size_t n)
{
    counted();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b)
{
    counted();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n)
{
    counted();
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n)
{
    counted();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n)
{
    counted();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n)
{
    counted();
    void* p = __libc_memalign(a, n);
    if (!p) return 12; /* ENOMEM */
    *out = p;
    return 0;
}

long zv_alloc_count(void) { return atomic_load_explicit(&g_count, memory_order_relaxed); }
