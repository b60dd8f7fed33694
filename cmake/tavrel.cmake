# Project-wide compile settings, applied per target with tavrel_target_defaults(<target>).

option(TAVREL_WERROR "Treat compiler warnings as errors" ON)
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
    endif()
    if(WIN32)
        # ANSI Win32 API (the program works in the system's ANSI code page), Windows XP and later.
        target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX STRICT
                                                     _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600)
    endif()
endfunction()

if(TAVREL_SANITIZE AND NOT WIN32)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
