# The client library as an application outside this tree finds it. The install component VelmorKit
# lays out, below the prefix, the headers by their include paths, the static libraries of the
# library and the platform layer with the core's shared library, the engine marks, and the CMake
# package VelmorKit, whose VelmorKit::VelmorKit brings all of it. A plain `cmake --install` leaves
# it out and installs the application bundle alone.

include(CMakePackageConfigHelpers)

set(VELMOR_PACKAGE_DESTINATION lib/cmake/VelmorKit)
set(VELMOR_PACKAGE_RESOURCES share/VelmorKit/VelmorKit_VelmorKit.bundle)

# Sets `result` to the targets of this project that `target` links, itself included.
function(velmor_linked_targets result target)
    set(found ${target})
    set(waiting ${target})
    while(waiting)
        list(POP_FRONT waiting current)
        get_target_property(linked ${current} INTERFACE_LINK_LIBRARIES)
        # Unwrapped from $<LINK_ONLY:...>, and from $<TARGET_OBJECTS:$<TARGET_NAME:...>>, by which
        # Qt's resources reach a static library as object libraries of their own.
        string(REGEX REPLACE "[$]<[A-Z_]+:|>" ";" names "${linked}")
        list(REMOVE_ITEM names "")
        foreach(name IN LISTS names)
            if(TARGET ${name} AND NOT name IN_LIST found)
                get_target_property(imported ${name} IMPORTED)
                get_target_property(alias ${name} ALIASED_TARGET)
                if(NOT imported AND NOT alias)
                    list(APPEND found ${name})
                    list(APPEND waiting ${name})
                endif()
            endif()
        endforeach()
    endwhile()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# Installs the headers of a target made by velmor_library, and those that the generator wrote for
# it, at the paths by which they are included.
function(velmor_install_headers target)
    get_target_property(folder ${target} VELMOR_FOLDER)
    if(folder)
        get_target_property(path ${target} VELMOR_INCLUDE_PATH)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "[.]h$")
        foreach(header IN LISTS sources)
            cmake_path(IS_PREFIX folder ${header} NORMALIZE inside)
            # A header that includes Qt's private headers serves a QML type inside the library,
            # and an application could not include it.
            if(inside)
                file(STRINGS ${header} private REGEX "^#include <[A-Za-z0-9]+/private/")
                if(private)
                    set(inside FALSE)
                endif()
            endif()
            if(inside)
                cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${folder} OUTPUT_VARIABLE relative)
                cmake_path(GET relative PARENT_PATH subfolder)
                install(FILES ${header} DESTINATION include${path}/${subfolder}
                    COMPONENT VelmorKit EXCLUDE_FROM_ALL)
            endif()
        endforeach()
    endif()
    get_target_property(generated ${target} VELMOR_GENERATED_FOLDER)
    if(generated)
        install(DIRECTORY ${generated}/ DESTINATION include COMPONENT VelmorKit EXCLUDE_FROM_ALL
            FILES_MATCHING PATTERN "*.h")
    endif()
endfunction()

# The install script drops the prefix's trailing slash, so that the root reads as "" there.
install(CODE [[
    if(NOT CMAKE_INSTALL_PREFIX MATCHES "[^/]")
        message(FATAL_ERROR "The library needs a prefix of its own, such as --prefix /usr/local")
    endif()]] COMPONENT VelmorKit EXCLUDE_FROM_ALL)

velmor_linked_targets(packaged VelmorKit)
# Builds what the component installs, and nothing else.
add_custom_target(VelmorKitPackage)
add_dependencies(VelmorKitPackage VelmorKitResources)
foreach(target IN LISTS packaged)
    velmor_install_headers(${target})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        add_dependencies(VelmorKitPackage ${target})
    endif()
endforeach()
install(TARGETS ${packaged} EXPORT VelmorKitTargets COMPONENT VelmorKit EXCLUDE_FROM_ALL
    ARCHIVE DESTINATION lib LIBRARY DESTINATION lib OBJECTS DESTINATION lib/VelmorKit
    INCLUDES DESTINATION include)
install(EXPORT VelmorKitTargets NAMESPACE VelmorKit:: DESTINATION ${VELMOR_PACKAGE_DESTINATION}
    COMPONENT VelmorKit EXCLUDE_FROM_ALL)
install(DIRECTORY ${VELMOR_KIT_RESOURCES}/ DESTINATION ${VELMOR_PACKAGE_RESOURCES}
    COMPONENT VelmorKit EXCLUDE_FROM_ALL)

configure_package_config_file(cmake/VelmorKitConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/VelmorKitConfig.cmake
    INSTALL_DESTINATION ${VELMOR_PACKAGE_DESTINATION}
    PATH_VARS VELMOR_PACKAGE_RESOURCES)
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VelmorKitConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/VelmorKitConfig.cmake
    ${PROJECT_BINARY_DIR}/package/VelmorKitConfigVersion.cmake
    DESTINATION ${VELMOR_PACKAGE_DESTINATION} COMPONENT VelmorKit EXCLUDE_FROM_ALL)
