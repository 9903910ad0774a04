# How a folder becomes a target.

# Adds the given folders, in order.
function(velmor_add_folders)
    foreach(folder IN LISTS ARGN)
        file(GLOB listed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
        if(listed)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt.
function(velmor_add_subfolders)
    file(GLOB lists CONFIGURE_DEPENDS */CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        add_subdirectory(${folder})
    endforeach()
endfunction()

# Sets `result` to the sources of the current folder and of those subfolders that are not targets
# of their own.
function(velmor_folder_sources result)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp *.h)
    file(GLOB nested_lists CONFIGURE_DEPENDS */CMakeLists.txt)
    foreach(list IN LISTS nested_lists)
        cmake_path(GET list PARENT_PATH folder)
        file(GLOB_RECURSE nested ${folder}/*.cpp ${folder}/*.h)
        list(REMOVE_ITEM sources "" ${nested})
    endforeach()
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# Lets `target` and whoever links it include the current folder by its path below the top-level
# folder ("wire/codec.h", "VelmorKit/Link/HostLink.h"). The include directory holds a link to this
# one folder, so including from a folder that is not linked fails the build. An installation lays
# the headers out by the same paths (cmake/Package.cmake).
function(velmor_expose_folder target)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX MATCH "/.*" path ${path})
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    cmake_path(GET path PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}${path} SYMBOLIC)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
    set_target_properties(${target} PROPERTIES
        VELMOR_FOLDER ${CMAKE_CURRENT_SOURCE_DIR} VELMOR_INCLUDE_PATH ${path})
endfunction()

# velmor_library(<target> [PUBLIC <library>...] [PRIVATE <library>...])
# Makes a static library of the current folder.
function(velmor_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
    velmor_folder_sources(sources)
    add_library(${target} STATIC ${sources})
    velmor_expose_folder(${target})
    # Said here rather than by the toolchain alone, so that it reaches whoever links the library.
    target_compile_features(${target} PUBLIC cxx_std_23)
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

# velmor_generate(<target> <module> <file>...)
# Has a module of tools/generate write the given files from core/schema, and adds them to `target`,
# which includes them by the paths given.
function(velmor_generate target module)
    set(schema ${PROJECT_SOURCE_DIR}/core/schema)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/generated)
    file(GLOB inputs CONFIGURE_DEPENDS ${schema}/* ${PROJECT_SOURCE_DIR}/tools/generate/*.py)
    list(TRANSFORM ARGN PREPEND ${folder}/ OUTPUT_VARIABLE outputs)
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${VELMOR_PYTHON} -B -m generate.${module} ${schema} ${folder}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tools
        DEPENDS ${inputs}
        COMMENT "Generating the sources of ${target}")
    target_sources(${target} PRIVATE ${outputs})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${folder}>)
    set_target_properties(${target} PROPERTIES VELMOR_GENERATED_FOLDER ${folder})
endfunction()

# velmor_automoc(<target>)
# Runs Qt's meta-object compiler over the target's headers. Under Ninja its step learns of a header
# only from its own last run, so a header added later would never be compiled; when the folder's
# list of sources changes, the step's stamp is removed so that it runs again.
function(velmor_automoc target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    get_target_property(sources ${target} SOURCES)
    list(SORT sources)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL "${sources}")
        file(WRITE ${list_file} "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()
