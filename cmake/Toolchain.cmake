# Language level, warnings, sanitizers, and the tools that keep rebuilds short.

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Records are aggregates whose designated initialisers name only the fields that matter.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers
                    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 raises these inside the standard library's own string, vector and optional.
    add_compile_options(-Wno-restrict -Wno-maybe-uninitialized -Wno-array-bounds
                        -Wno-stringop-overflow -Wno-stringop-overread -Wno-free-nonheap-object)
else()
    # libstdc++ 12 hides <expected> from a compiler that reports an older level of concepts.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-builtin-macro-redefined>
                        $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
    # Its stable_sort calls a function that it has itself deprecated.
    add_compile_options(-Wno-deprecated-declarations)
endif()

if(VELMOR_SANITIZERS)
    add_compile_options(-fsanitize=${VELMOR_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VELMOR_SANITIZERS})
endif()
if(VELMOR_SANITIZERS MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Qt's global statics end with a fence, which ThreadSanitizer cannot follow; GCC refuses it.
    add_compile_options(-Wno-tsan)
endif()
if(VELMOR_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(VELMOR_CCACHE ccache)
if(VELMOR_CCACHE)
    # Paths relative to the checkout let several checkouts share one cache. The headers are hashed
    # from the compiler's own list after it has run, and one changed since it started keeps the
    # object out of the cache: by default they are hashed from a preprocessor run before the
    # compiler's, and a checkout that changes a header in between stores an object built from the
    # new header under the old one's hash, for every checkout that still has the old.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
        ${VELMOR_CCACHE})
endif()

find_program(VELMOR_MOLD mold)
if(VELMOR_MOLD)
    # Static initialisers stay together at the start of the code rather than among the code of
    # their files, so that starting touches fewer of its pages.
    add_link_options(-fuse-ld=mold LINKER:-z,keep-text-section-prefix)
endif()
add_link_options(LINKER:--as-needed)
# A release drops the functions and data that nothing calls: less code mapped, less of it resident.
add_compile_options($<$<CONFIG:Release>:-ffunction-sections> $<$<CONFIG:Release>:-fdata-sections>)
add_link_options($<$<CONFIG:Release>:LINKER:--gc-sections>)
