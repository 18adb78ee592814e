# The layered libraries of src/, made from the table in src/layers.txt.
#
# Every .cpp under src/ belongs to the layer of the folder it lies in (a
# folder line of the table; ./ for the top of src/). A layer is one static library morvel_<layer> linking the layers it
# may include; its tests (*_test.cpp) form one executable morvel_<layer>_tests;
# its test-support sources (test_support*.cpp) a library
# morvel_<layer>_testkit that the tests of this layer and of every layer above
# it link.
#
# Each test file names its CTest label on a line of its own:
#     // CTest label: nesting
# Every test of that file then carries the label, so `ctest -L nesting` runs
# exactly the tests of the files that declare it.

set(MORVEL_OCCT_LIBS
  TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKGeomAlgo TKTopAlgo TKPrim
  TKBO TKBool TKShHealing TKMesh TKFillet TKOffset TKFeat TKHLR
  TKXSBase TKSTEP TKSTEPBase TKSTEPAttr TKSTEP209 TKSTL TKIGES
  TKCDF TKLCAF TKCAF TKXCAF TKXDESTEP TKRWMesh TKVCAF TKService TKV3d
  TKOpenGl)

function(morvel_read_layers)
  file(STRINGS ${CMAKE_SOURCE_DIR}/src/layers.txt _lines)
  set(_layers)
  set(_folders)
  foreach(l IN LISTS _lines)
    string(REGEX REPLACE "#.*$" "" l "${l}")
    string(STRIP "${l}" l)
    if(l STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" w "${l}")
    list(GET w 0 kind)
    list(GET w 1 name)
    list(SUBLIST w 2 -1 rest)
    if(kind STREQUAL "layer")
      list(APPEND _layers ${name})
      set(MORVEL_LAYER_INCLUDES_${name} ${rest} PARENT_SCOPE)
    elseif(kind STREQUAL "deps")
      list(TRANSFORM rest REPLACE "^OCCT$" "\${MORVEL_OCCT_LIBS}")
      string(REPLACE "\${MORVEL_OCCT_LIBS}" "${MORVEL_OCCT_LIBS}" rest "${rest}")
      set(MORVEL_LAYER_DEPS_${name} ${rest} PARENT_SCOPE)
    elseif(kind STREQUAL "folder")
      # the folders' order is checked by tools/ci/check_layers.py only
      list(APPEND _folders "${name}=${rest}")
    else()
      message(FATAL_ERROR "src/layers.txt: unknown line '${l}'")
    endif()
  endforeach()
  set(MORVEL_LAYERS ${_layers} PARENT_SCOPE)
  set(MORVEL_LAYER_FOLDERS ${_folders} PARENT_SCOPE)
endfunction()

# The layer of one file (path relative to src/): its folder's.
function(morvel_layer_of OUT REL)
  get_filename_component(dir "${REL}" DIRECTORY)
  if(dir STREQUAL "")
    set(dir ".")
  endif()
  set(found "")
  foreach(p IN LISTS MORVEL_LAYER_FOLDERS)
    string(REPLACE "=" ";" pl "${p}")
    list(GET pl 0 folder)
    list(GET pl 1 layer)
    if(folder STREQUAL "${dir}/")
      set(found ${layer})
    endif()
  endforeach()
  set(${OUT} "${found}" PARENT_SCOPE)
endfunction()

function(morvel_add_label_tests TARGET)
  foreach(t IN LISTS ARGN)
    file(STRINGS ${t} _label_lines REGEX "^// CTest label: [a-z_]+")
    set(_labels)
    foreach(l IN LISTS _label_lines)
      string(REGEX REPLACE "^// CTest label: ([a-z_]+).*" "\\1" _l "${l}")
      list(APPEND _labels ${_l})
    endforeach()
    if(NOT _labels)
      message(FATAL_ERROR "${t} names no CTest label (a line '// CTest label: NAME')")
    endif()
    # A parameterised test run once per value of a fixed list says so in a
    # line "// CTest one test per value of LIST: INSTANCE_PREFIX, timeout S"
    # (e.g. "Seeds/KitchenGen.BuildsSoundAndGoesDownTheRoad/seed_"): each
    # number of the source's line "LIST = {...}" is then a test of its own,
    # filtered to its one instance, with its own timeout, and the test is
    # not listed whole besides.
    file(STRINGS ${t} _per_value REGEX "^// CTest one test per value of [A-Za-z_0-9]+: ")
    set(_scan ${t})
    set(_values)
    if(_per_value)
      string(REGEX MATCH "^// CTest one test per value of ([A-Za-z_0-9]+): ([A-Za-z_0-9/.]+), timeout ([0-9]+)$"
             _m "${_per_value}")
      if(NOT _m)
        message(FATAL_ERROR "${t}: '${_per_value}' is not 'CTest one test per value of LIST: PREFIX, timeout S'")
      endif()
      set(_list ${CMAKE_MATCH_1})
      set(_prefix ${CMAKE_MATCH_2})
      set(_timeout ${CMAKE_MATCH_3})
      file(STRINGS ${t} _list_line REGEX "[ \t]${_list} = {[0-9, ]*};")
      string(REGEX MATCH "{([0-9, ]*)}" _m "${_list_line}")
      string(REGEX MATCHALL "[0-9]+" _values "${CMAKE_MATCH_1}")
      if(NOT _values)
        message(FATAL_ERROR "${t}: no line '${_list} = {N, ...};' to read the values of")
      endif()
      # The test's own name, SUITE.NAME, out of the instance prefix.
      string(REGEX REPLACE "^([^/]*/)?([A-Za-z_0-9]+)\\.([A-Za-z_0-9]+)/.*$" "\\2;\\3" _sn "${_prefix}")
      list(GET _sn 0 _suite)
      list(GET _sn 1 _name)
      # The other tests of the file are found in a copy without this one.
      file(READ ${t} _text)
      string(REGEX REPLACE "TEST_P *\\( *${_suite} *, *${_name} *\\)" "" _text "${_text}")
      get_filename_component(_base ${t} NAME)
      set(_scan ${CMAKE_BINARY_DIR}/per_value_scan/${_base})
      file(WRITE ${_scan} "${_text}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${t})
    endif()
    gtest_add_tests(TARGET ${TARGET} SOURCES ${_scan} TEST_LIST _tl
                    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(_tl)
      # A test that skips (GTEST_SKIP, its reason in the output) is counted
      # as skipped, not passed.
      set_tests_properties(${_tl} PROPERTIES LABELS "${_labels}" TIMEOUT 600
                           SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endif()
    foreach(v IN LISTS _values)
      add_test(NAME ${_prefix}${v} COMMAND ${TARGET} --gtest_filter=${_prefix}${v}
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      # A filter that selects no instance (a value the list no longer
      # instantiates) passes no test: it fails.
      set_tests_properties(${_prefix}${v} PROPERTIES LABELS "${_labels}" TIMEOUT ${_timeout}
                           FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests\\."
                           SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endforeach()
  endforeach()
endfunction()

function(morvel_layered_libraries)
  morvel_read_layers()
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*.cpp)
  list(SORT _all)
  foreach(layer IN LISTS MORVEL_LAYERS)
    set(_srcs_${layer})
    set(_tests_${layer})
    set(_kit_${layer})
  endforeach()
  foreach(rel IN LISTS _all)
    morvel_layer_of(layer ${rel})
    if(layer STREQUAL "")
      message(FATAL_ERROR "src/${rel} lies in no folder of src/layers.txt")
    endif()
    get_filename_component(n ${rel} NAME)
    set(f ${CMAKE_SOURCE_DIR}/src/${rel})
    if(n MATCHES "_test\\.cpp$")
      list(APPEND _tests_${layer} ${f})
    elseif(n MATCHES "^test_support.*\\.cpp$")
      list(APPEND _kit_${layer} ${f})
    else()
      list(APPEND _srcs_${layer} ${f})
    endif()
  endforeach()

  foreach(layer IN LISTS MORVEL_LAYERS)
    set(lib morvel_${layer})
    if(NOT _srcs_${layer})
      set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${lib}_empty.cpp)
      if(NOT EXISTS ${_stub})
        file(WRITE ${_stub} "// This layer has no module yet.\n")
      endif()
      list(APPEND _srcs_${layer} ${_stub})
    endif()
    add_library(${lib} STATIC ${_srcs_${layer}})
    target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    set(_below)
    foreach(dep IN LISTS MORVEL_LAYER_INCLUDES_${layer})
      if(NOT dep STREQUAL layer)
        list(APPEND _below morvel_${dep})
      endif()
    endforeach()
    target_link_libraries(${lib} PUBLIC ${_below} ${MORVEL_LAYER_DEPS_${layer}})
    if(layer STREQUAL "host")
      target_include_directories(${lib} SYSTEM PRIVATE ${OpenCASCADE_INCLUDE_DIR})
    endif()
    set(MORVEL_BELOW_${layer} ${_below} PARENT_SCOPE)
    set(MORVEL_BELOW_${layer} ${_below})
  endforeach()

  # Test kits, then the test executables.
  foreach(layer IN LISTS MORVEL_LAYERS)
    if(_kit_${layer})
      add_library(morvel_${layer}_testkit STATIC ${_kit_${layer}})
      target_link_libraries(morvel_${layer}_testkit PUBLIC morvel_${layer} morvel_testing GTest::gtest GTest::gmock)
    endif()
  endforeach()
  foreach(layer IN LISTS MORVEL_LAYERS)
    if(NOT _tests_${layer})
      continue()
    endif()
    set(exe morvel_${layer}_tests)
    set(_kits)
    foreach(dep IN LISTS MORVEL_LAYER_INCLUDES_${layer})
      if(TARGET morvel_${dep}_testkit)
        list(APPEND _kits morvel_${dep}_testkit)
      endif()
    endforeach()
    add_executable(${exe} ${_tests_${layer}})
    target_link_libraries(${exe} PRIVATE morvel_${layer} ${_kits} morvel_testing
                          GTest::gtest GTest::gmock)
    # The host's and the add-in's tests read STEP files back with OpenCASCADE.
    if(layer STREQUAL "host" OR layer STREQUAL "addin")
      target_include_directories(${exe} SYSTEM PRIVATE ${OpenCASCADE_INCLUDE_DIR})
    endif()
    morvel_add_label_tests(${exe} ${_tests_${layer}})
  endforeach()
endfunction()
