# Project-wide compile settings, applied per target with tavrel_target_defaults(<target>).

option(TAVREL_WERROR "Treat compiler warnings as errors" ON)
option(TAVREL_REPRODUCIBLE "Build the same bytes from any folder at any time (the release build)" OFF)
option(TAVREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (gcc/clang, not Windows)" OFF)

function(tavrel_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
        if(TAVREL_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                 -Wnon-virtual-dtor -Wcast-qual -Wundef)
        if(TAVREL_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
        # GCC 12 at -O3 warns of overlapping memcpy arguments inside std::string's operator+ once
        # inlined (GCC bug 105329, a false positive of that version's -Wrestrict); off for it only.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
           AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(${target} PRIVATE -Wno-restrict)
        endif()
    endif()
    if(WIN32)
        # ANSI Win32 API (the program works in the system's ANSI code page), Windows XP and later.
        target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX STRICT
                                                     _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600)
    endif()
endfunction()

# The release build: no build folder in the objects (__FILE__ and any debug information name files
# relative to the sources and the build folder; the build folder's map comes last, so it wins where
# the build folder lies inside the sources) and no link time stamp in the PE header.
if(TAVREL_REPRODUCIBLE AND NOT MSVC)
    add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
    if(WIN32)
        add_link_options(-Wl,--no-insert-timestamp)
    endif()
endif()

# A Linux program that runs on any Linux of its processor, whatever C and C++ libraries it has (or
# none): everything linked in, no shared library, no program interpreter. A static glibc cannot give
# name-service look-ups, locale loading or dlopen at run time (they load the system's shared modules,
# which must then be of the very glibc version linked in); the linker warns where a program calls
# one, and that warning fails the build.
option(TAVREL_STATIC "Link the Linux programs statically (the release's Linux programs)" OFF)
if(TAVREL_STATIC AND NOT WIN32)
    add_link_options(-static)
    if(TAVREL_WERROR)
        add_link_options(-Wl,--fatal-warnings)
    endif()
endif()

# The Release configuration is the one that ships: its programs carry no symbol table.
if(WIN32 AND NOT MSVC)
    add_link_options($<$<CONFIG:Release>:-s>)
endif()

option(TAVREL_TSAN "Build with ThreadSanitizer (gcc/clang, not Windows), for the tests that run threads" OFF)
if(TAVREL_TSAN AND NOT WIN32)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(TAVREL_SANITIZE AND NOT WIN32)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
