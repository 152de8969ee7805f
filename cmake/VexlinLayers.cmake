# One static library per folder. A layer links only the layers below it, and the build fails when
# a source includes a header of a folder that the layer does not use (directly or through the
# layers it uses):
#   vexlin_add_layer(FOLDER SOURCES file... [USES lower-folder...] [QT component...])
# makes the library vexlin_FOLDER from the folder's listed files.
function(vexlin_add_layer folder)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;USES;QT")
    set(target vexlin_${folder})
    add_library(${target} STATIC ${layer_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE vexlin_warnings)

    set(allowed ${folder})
    foreach(lower IN LISTS layer_USES)
        target_link_libraries(${target} PUBLIC vexlin_${lower})
        get_property(lower_allowed GLOBAL PROPERTY vexlin_layer_${lower})
        list(APPEND allowed ${lower_allowed})
    endforeach()
    foreach(component IN LISTS layer_QT)
        target_link_libraries(${target} PUBLIC Qt6::${component})
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    set_property(GLOBAL PROPERTY vexlin_layer_${folder} ${allowed})

    list(TRANSFORM layer_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
    string(REPLACE ";" "|" allowed_arg "${allowed}")
    string(REPLACE ";" "|" files_arg "${files}")
    add_custom_target(${target}_layers
        COMMAND ${CMAKE_COMMAND} -DLAYER=${folder} "-DALLOWED=${allowed_arg}" "-DFILES=${files_arg}"
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
        COMMENT "Checking the includes of ${folder}/"
        VERBATIM)
    add_dependencies(${target} ${target}_layers)
endfunction()
