# Checks that each layer includes only itself and the layers below it, so that the layering the
# folders show is the one the code has:
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
# An include names its file from the repository root ("vcl/data/file_stream.h") or, within one
# folder, by its name alone; one that climbs out of its folder ("../") counts as a violation too.
# Lists every include that breaks the rules, then fails when there was one.
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers: pass -DSOURCE_DIR=<repository>")
endif()

# <folder>=<the folders its files may include, besides its own>; lowest layer first.
set(layers
    "base="
    "engine=base"
    "vcl/data=base engine"
    "vcl/window=base engine vcl/data"
    "repair=base engine vcl/data"
    "cli=base engine vcl/data repair"
    "ui=base engine vcl/data vcl/window repair"
    "app=base engine vcl/data vcl/window repair cli ui")

set(violations 0)
foreach(layer IN LISTS layers)
    string(REPLACE "=" ";" parts "${layer}")
    list(GET parts 0 folder)
    list(LENGTH parts count)
    set(allowed ${folder})
    if(count GREATER 1)
        list(GET parts 1 below)
        separate_arguments(below UNIX_COMMAND "${below}")
        list(APPEND allowed ${below})
    endif()
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
        message(FATAL_ERROR "check_layers: no folder ${folder}/; the list of layers is out of date")
    endif()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
            if(included MATCHES "\\.\\./")
                message("${file}: includes \"${included}\", outside its folder")
                math(EXPR violations "${violations} + 1")
                continue()
            endif()
            # A name without a folder is a file of the same folder.
            if(NOT included MATCHES "/")
                continue()
            endif()
            set(ok FALSE)
            foreach(prefix IN LISTS allowed)
                string(FIND "${included}" "${prefix}/" at)
                if(at EQUAL 0)
                    set(ok TRUE)
                    break()
                endif()
            endforeach()
            if(NOT ok)
                message("${file}: includes \"${included}\"; ${folder}/ may include only: ${allowed}")
                math(EXPR violations "${violations} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()
if(violations GREATER 0)
    message(FATAL_ERROR "check_layers: ${violations} include(s) against the layering")
endif()
message("check_layers: every layer includes only itself and the layers below it")
