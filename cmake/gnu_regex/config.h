/* What gnulib's configure would find out about the mingw-w64 C library for its regex module:
   the engine of the GNU C library, built single-threaded (the program has one thread that
   matches) and with the C library's own btowc, mbrtowc, iswctype and isblank. */
#define _GL_CONFIG_H_INCLUDED 1
#define GNULIB_REGEX_SINGLE_THREAD 1
#define HAVE_ISBLANK 1
#define HAVE_DECL_ISBLANK 1
#define HAVE_WCHAR_H 1
#define HAVE_STDBOOL_H 1
#define __USE_GNU 1

#include <stdbool.h>

/* The attributes gnulib's attribute.h maps its names to, as gnulib-common.m4 writes them for
   GCC. */
#define _GL_ATTRIBUTE_ALLOC_SIZE(args) __attribute__((__alloc_size__ args))
#define _GL_ATTRIBUTE_ALWAYS_INLINE __attribute__((__always_inline__))
#define _GL_ATTRIBUTE_ARTIFICIAL __attribute__((__artificial__))
#define _GL_ATTRIBUTE_COLD __attribute__((__cold__))
#define _GL_ATTRIBUTE_CONST __attribute__((__const__))
#define _GL_ATTRIBUTE_DEALLOC(f, i) __attribute__((__malloc__(f, i)))
#define _GL_ATTRIBUTE_DEALLOC_FREE _GL_ATTRIBUTE_DEALLOC(free, 1)
#define _GL_ATTRIBUTE_DEPRECATED __attribute__((__deprecated__))
#define _GL_ATTRIBUTE_ERROR(msg) __attribute__((__error__(msg)))
#define _GL_ATTRIBUTE_WARNING(msg) __attribute__((__warning__(msg)))
#define _GL_ATTRIBUTE_EXTERNALLY_VISIBLE __attribute__((externally_visible))
#define _GL_ATTRIBUTE_FALLTHROUGH __attribute__((__fallthrough__))
#define _GL_ATTRIBUTE_FORMAT(format) __attribute__((__format__ format))
#define _GL_ATTRIBUTE_LEAF __attribute__((__leaf__))
#define _GL_ATTRIBUTE_MALLOC __attribute__((__malloc__))
#define _GL_ATTRIBUTE_MAY_ALIAS __attribute__((__may_alias__))
#define _GL_ATTRIBUTE_MAYBE_UNUSED __attribute__((__unused__))
#define _GL_ATTRIBUTE_NODISCARD __attribute__((__warn_unused_result__))
#define _GL_ATTRIBUTE_NOINLINE __attribute__((__noinline__))
#define _GL_ATTRIBUTE_NONNULL(args) __attribute__((__nonnull__ args))
#define _GL_ATTRIBUTE_NONSTRING __attribute__((__nonstring__))
#define _GL_ATTRIBUTE_NOTHROW __attribute__((__nothrow__))
#define _GL_ATTRIBUTE_PACKED __attribute__((__packed__))
#define _GL_ATTRIBUTE_PURE __attribute__((__pure__))
#define _GL_ATTRIBUTE_RETURNS_NONNULL __attribute__((__returns_nonnull__))
#define _GL_ATTRIBUTE_SENTINEL(pos) __attribute__((__sentinel__ pos))
