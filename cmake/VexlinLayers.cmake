# One static library per folder. A layer links only the layers below it, and the build fails when
# a source includes a header of a folder that the layer does not use (directly or through the
# layers it uses), or a Qt header of a Qt library that neither it nor those layers link:
#   vexlin_add_layer(FOLDER [WINDOWLESS] SOURCES file... [USES lower-folder...] [QT component...])
# makes the library vexlin_FOLDER from the folder's listed files. A WINDOWLESS layer may link
# neither Qt Gui nor Qt Widgets, not even through another library; configuring fails otherwise.
function(vexlin_add_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 layer "WINDOWLESS" "" "SOURCES;USES;QT")
    set(target vexlin_${folder})
    add_library(${target} STATIC ${layer_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE vexlin_warnings)

    set(allowed ${folder})
    set(allowed_qt ${layer_QT})
    foreach(lower IN LISTS layer_USES)
        target_link_libraries(${target} PUBLIC vexlin_${lower})
        get_property(lower_allowed GLOBAL PROPERTY vexlin_layer_${lower})
        get_property(lower_qt GLOBAL PROPERTY vexlin_layer_qt_${lower})
        list(APPEND allowed ${lower_allowed})
        list(APPEND allowed_qt ${lower_qt})
    endforeach()
    foreach(component IN LISTS layer_QT)
        target_link_libraries(${target} PUBLIC Qt6::${component})
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    list(REMOVE_DUPLICATES allowed_qt)
    set_property(GLOBAL PROPERTY vexlin_layer_${folder} ${allowed})
    set_property(GLOBAL PROPERTY vexlin_layer_qt_${folder} ${allowed_qt})
    if(layer_WINDOWLESS)
        # A deferred call reads its arguments when it runs; EVAL puts the folder's name in now.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
            CALL _vexlin_check_windowless [[${folder}]])")
    endif()

    list(TRANSFORM layer_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
    string(REPLACE ";" "|" allowed_arg "${allowed}")
    string(REPLACE ";" "|" allowed_qt_arg "${allowed_qt}")
    string(REPLACE ";" "|" files_arg "${files}")
    _vexlin_qt_headers(qt_headers)
    add_custom_target(${target}_layers
        COMMAND ${CMAKE_COMMAND} -DLAYER=${folder} "-DALLOWED=${allowed_arg}"
                "-DALLOWED_QT=${allowed_qt_arg}" -DQT_HEADERS=${qt_headers} "-DFILES=${files_arg}"
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
        COMMENT "Checking the includes of ${folder}/"
        VERBATIM)
    add_dependencies(${target} ${target}_layers)
endfunction()

# The folder that holds one folder per Qt library (QtCore, QtGui, ...): the parent of QtCore's.
function(_vexlin_qt_headers out)
    get_target_property(core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
    list(FILTER core_dirs INCLUDE REGEX "/QtCore$")
    list(GET core_dirs 0 core_dir)
    get_filename_component(root ${core_dir} DIRECTORY)
    set(${out} ${root} PARENT_SCOPE)
endfunction()

# Run at the end of configuring, once every target has all its links: fails when the link closure
# of the windowless layer FOLDER holds Qt Gui or Qt Widgets.
function(_vexlin_check_windowless folder)
    _vexlin_find_link(vexlin_${folder} "^Qt6?::(Gui|Widgets)$" "" chain)
    if(chain)
        string(REPLACE ";" " -> " chain "${chain}")
        message(FATAL_ERROR "${folder}/ is windowless, but links a window library: ${chain}")
    endif()
endfunction()

# The first chain of links from target to a library whose name matches pattern, or empty. seen
# holds the targets already looked at.
function(_vexlin_find_link target pattern seen out)
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(aliased)
        set(target ${aliased})
    endif()
    if(target MATCHES "${pattern}")
        set(${out} ${target} PARENT_SCOPE)
        return()
    endif()
    set(${out} "" PARENT_SCOPE)
    get_target_property(imported ${target} IMPORTED)
    set(links "")
    foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        if(property STREQUAL "LINK_LIBRARIES" AND imported)
            continue()
        endif()
        get_target_property(values ${target} ${property})
        if(values)
            list(APPEND links ${values})
        endif()
    endforeach()
    list(APPEND seen ${target})
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(link IN_LIST seen OR NOT TARGET ${link})
            continue()
        endif()
        _vexlin_find_link(${link} "${pattern}" "${seen}" chain)
        if(chain)
            set(${out} ${target} ${chain} PARENT_SCOPE)
            return()
        endif()
        list(APPEND seen ${link})
    endforeach()
endfunction()
