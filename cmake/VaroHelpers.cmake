# Shared CMake helpers: layer libraries built from the files of their folders, sub-projects found by folder,
# tests and benchmarks declared in one line each.

# Adds every direct sub-folder of DIR that has its own CMakeLists.txt, in name order.
function(varo_add_subdirectories dir)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
            add_subdirectory(${dir}/${child})
        endif()
    endforeach()
endfunction()

# A file added to a globbed target re-runs CMake, yet automoc keeps its old list of headers until its stamp
# changes: drop the stamp at every configure so that new Q_OBJECT classes get their moc at once.
function(varo_automoc_follows_glob target)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
endfunction()

# A layer: one static library from every .h/.cpp below the current folder; each folder of the layer is on the
# include path so that a class is included by its file name.
function(varo_add_layer target)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${target} STATIC ${sources})
    varo_automoc_follows_glob(${target})
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(file IN LISTS sources)
        get_filename_component(dir ${file} DIRECTORY)
        list(APPEND dirs ${dir})
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    target_include_directories(${target} PUBLIC ${dirs})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# A test: varo_add_test(NAME tst_x SOURCES a.cpp LIBS platform LABEL unit [ARGS ...] [TIMEOUT s])
# Test binaries go to build/tests/bin so that the program's own folder stays clean. VARO_BIN_DIR tells a test
# where the stand-in server, the device simulator and the workstation are. The limit and the test's own waits
# grow by VARO_TEST_TIME_SCALE in a build that runs slower by design.
function(varo_add_test)
    cmake_parse_arguments(ARG "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ARGS;ENV" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test ${ARG_LIBS})
    # VARO_TEST_PROJECT_VERSION: the version the project declares, for tests of what the program says it is.
    target_compile_definitions(${ARG_NAME} PRIVATE
        VARO_BIN_DIR="${VARO_BIN_DIR}" VARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VARO_TEST_PROJECT_VERSION="${PROJECT_VERSION}")
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    if(ARG_LABEL STREQUAL "scene")
        # Each scene test on an X server of its own: side by side on one, they take each other's focus.
        add_test(NAME ${ARG_NAME} COMMAND ${CMAKE_SOURCE_DIR}/tests/scene/support/owndisplay
            $<TARGET_FILE:${ARG_NAME}> ${ARG_ARGS})
    else()
        add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} ${ARG_ARGS})
    endif()
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${VARO_TEST_TIME_SCALE}")
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VARO_TEST_TIME_SCALE=${VARO_TEST_TIME_SCALE};${ARG_ENV}")
endfunction()

# A benchmark: built with the rest, run by scripts/bench, never part of ctest.
function(varo_add_bench)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
    target_compile_definitions(${ARG_NAME} PRIVATE
        VARO_BIN_DIR="${VARO_BIN_DIR}" VARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/bin)
endfunction()

# A resource layer: a static library holding the files of its folder (matching GLOBS) under PREFIX, each at its
# path relative to the folder. Linking the library is enough to have the resources registered.
function(varo_add_resource_layer target)
    cmake_parse_arguments(ARG "" "PREFIX" "GLOBS" ${ARGN})
    set(files)
    foreach(pattern IN LISTS ARG_GLOBS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
            ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
        list(APPEND files ${found})
    endforeach()
    list(SORT files)
    add_library(${target} STATIC ${CMAKE_SOURCE_DIR}/cmake/resourcelayer.cpp)
    target_link_libraries(${target} PUBLIC Qt6::Core)
    if(files)
        qt_add_resources(${target} "${target}_files" PREFIX "${ARG_PREFIX}" FILES ${files})
    endif()
endfunction()
