# The web page: the program compiled to WebAssembly by Emscripten, and the page
# around it.  Configure with emcmake (scripts/web does):
#   emcmake cmake -S . -B build/web -G Ninja -DORB_WEB=ON
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "ORB_WEB needs the Emscripten toolchain: configure with emcmake cmake ... -DORB_WEB=ON")
endif()

# Header-only nlohmann-json of the build machine, without the rest of its include folder.
find_path(ORB_JSON_INCLUDE nlohmann/json.hpp HINTS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ORB_WEB_INCLUDE ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${ORB_WEB_INCLUDE})
file(CREATE_LINK ${ORB_JSON_INCLUDE}/nlohmann ${ORB_WEB_INCLUDE}/nlohmann SYMBOLIC)
# And tinyobjloader's one header, for the importer's OBJ reader.
find_path(ORB_TINYOBJ_HOST_INCLUDE tiny_obj_loader.h HINTS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(CREATE_LINK ${ORB_TINYOBJ_HOST_INCLUDE}/tiny_obj_loader.h ${ORB_WEB_INCLUDE}/tiny_obj_loader.h SYMBOLIC)

# The font converter runs on the build machine.
find_program(ORB_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(FONTGEN ${CMAKE_BINARY_DIR}/fontgen-host)
add_custom_command(
  OUTPUT ${FONTGEN}
  COMMAND ${ORB_HOST_CXX} -std=c++20 -O1 -o ${FONTGEN} ${PROJECT_SOURCE_DIR}/tools/fontgen.cpp
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/fontgen.cpp
  COMMENT "Building the font converter for the build machine")
set(FONT_CPP ${CMAKE_BINARY_DIR}/generated/font_data.cpp)
add_custom_command(
  OUTPUT ${FONT_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND gzip -dc ${ORB_CONSOLE_FONTS}/Lat15-VGA8.psf.gz > ${CMAKE_BINARY_DIR}/generated/vga8.psf
  COMMAND gzip -dc ${ORB_CONSOLE_FONTS}/Lat15-VGA16.psf.gz > ${CMAKE_BINARY_DIR}/generated/vga16.psf
  COMMAND ${FONTGEN} ${CMAKE_BINARY_DIR}/generated/vga8.psf ${CMAKE_BINARY_DIR}/generated/vga16.psf ${FONT_CPP}
  DEPENDS ${FONTGEN} ${ORB_CONSOLE_FONTS}/Lat15-VGA8.psf.gz ${ORB_CONSOLE_FONTS}/Lat15-VGA16.psf.gz
  COMMENT "Generating font data from the console fonts")

# Everything the program is made of but the window, libpng, the desktop main() and
# what only the desktop program has (the converter, the home folder, thumbnails,
# turning pictures and drawings, the file browser and its recent files).
file(GLOB ORB_WEB_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/*.cpp)
list(FILTER ORB_WEB_SOURCES EXCLUDE REGEX "/(sdl_platform|png_writer|main|home_folder|thumbnail|share|gif_encoder|vector_drawing|file_browser|folder_listing|recent_files)\\.cpp$|/src/convert/")
set(ORB_WEB_OPT -Os -flto)
add_executable(orbitaliscope ${ORB_WEB_SOURCES} ${FONT_CPP})
target_include_directories(orbitaliscope PRIVATE ${PROJECT_SOURCE_DIR}/src ${ORB_WEB_INCLUDE})
# size_t is 32 bits here: 64-bit index arithmetic narrowed to it is checked in the native build.
target_compile_options(orbitaliscope PRIVATE ${ORB_WARNINGS} -Wno-shorten-64-to-32 ${ORB_WEB_OPT} -fexceptions)
target_link_options(orbitaliscope PRIVATE
  ${ORB_WEB_OPT} -fexceptions
  # The program's waits (a key, the clock) give the browser its turn.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
  -lidbfs.js
  "SHELL:--embed-file ${PROJECT_SOURCE_DIR}/assets/pice.3d@/demo/pice.3d")
set_property(TARGET orbitaliscope APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/assets/pice.3d)

# The page, and each file also gzip-compressed for serving.
set(ORB_PAGE_FILES index.html page.js)
set(ORB_SERVED)
foreach(f IN LISTS ORB_PAGE_FILES)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${f} ${CMAKE_BINARY_DIR}/${f}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${f} ${CMAKE_BINARY_DIR}/${f}
    COMMAND gzip -9 -n -k -f ${CMAKE_BINARY_DIR}/${f}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${f})
  list(APPEND ORB_SERVED ${CMAKE_BINARY_DIR}/${f}.gz)
endforeach()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/orbitaliscope.js.gz ${CMAKE_BINARY_DIR}/orbitaliscope.wasm.gz
  COMMAND gzip -9 -n -k -f ${CMAKE_BINARY_DIR}/orbitaliscope.js ${CMAKE_BINARY_DIR}/orbitaliscope.wasm
  DEPENDS orbitaliscope)
list(APPEND ORB_SERVED ${CMAKE_BINARY_DIR}/orbitaliscope.js.gz ${CMAKE_BINARY_DIR}/orbitaliscope.wasm.gz)
add_custom_target(page ALL DEPENDS ${ORB_SERVED})

# A module the page fetches apart from the first load, with the worker that runs it: each
# file beside the page and gzip-compressed for serving, made by the target TARGET.
function(orb_served_worker target worker module)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${worker} ${CMAKE_BINARY_DIR}/${worker}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${worker} ${CMAKE_BINARY_DIR}/${worker}
    COMMAND gzip -9 -n -k -f ${CMAKE_BINARY_DIR}/${worker}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${worker})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${module}.js.gz ${CMAKE_BINARY_DIR}/${module}.wasm.gz
    COMMAND gzip -9 -n -k -f ${CMAKE_BINARY_DIR}/${module}.js ${CMAKE_BINARY_DIR}/${module}.wasm
    DEPENDS ${module})
  add_custom_target(${target} ALL DEPENDS ${CMAKE_BINARY_DIR}/${worker}.gz
    ${CMAKE_BINARY_DIR}/${module}.js.gz ${CMAKE_BINARY_DIR}/${module}.wasm.gz)
endfunction()

# The importer: the import library, meshoptimizer and draco built for WebAssembly from
# Debian's sources (scripts/web-import-lib, once per version, into a cache
# folder named by ORB_WASM_IMPORT), with the desktop's conversion, as a module of
# its own that the page fetches on the first model of another program and runs
# in a Web Worker (import_worker.js).
set(ORB_WASM_IMPORT "" CACHE PATH "The import library built for WebAssembly (scripts/web-import-lib)")
if(ORB_WASM_IMPORT)
  file(GLOB ORB_IMPORT_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/machine/*.cpp ${PROJECT_SOURCE_DIR}/src/platform/platform.cpp
    ${PROJECT_SOURCE_DIR}/src/services/*.cpp ${PROJECT_SOURCE_DIR}/src/core/*.cpp
    ${PROJECT_SOURCE_DIR}/src/transform/*.cpp ${PROJECT_SOURCE_DIR}/src/model/*.cpp
    ${PROJECT_SOURCE_DIR}/src/convert/*.cpp)
  # Not the child process, its sandbox, the command line or its terminal progress:
  # the worker stands in for them.
  list(FILTER ORB_IMPORT_SOURCES EXCLUDE REGEX
    "/src/convert/(import_child|import_sandbox|convert_command|convert_progress)\\.cpp$")
  add_executable(orbitaliscope-import ${PROJECT_SOURCE_DIR}/web/import_main.cpp ${ORB_IMPORT_SOURCES})
  # Its counts are read as 64 bits into size_t, which is 32 bits here; the values come from this process.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/convert/import_reply.cpp TARGET_DIRECTORY orbitaliscope-import
    PROPERTIES COMPILE_OPTIONS -Wno-c++11-narrowing)
  target_include_directories(orbitaliscope-import PRIVATE ${PROJECT_SOURCE_DIR}/src ${ORB_WASM_IMPORT}/include)
  target_include_directories(orbitaliscope-import SYSTEM PRIVATE ${ORB_WEB_INCLUDE})
  # Built for speed, as the import library is (scripts/web-import-lib): it is fetched apart from the
  # first load, and every browser it runs in has WebAssembly's SIMD.
  set(ORB_IMPORT_OPT -O3 -msimd128)
  target_compile_options(orbitaliscope-import PRIVATE ${ORB_WARNINGS} -Wno-shorten-64-to-32 ${ORB_IMPORT_OPT} -fexceptions)
  target_link_libraries(orbitaliscope-import PRIVATE
    ${ORB_WASM_IMPORT}/lib/libassimp.a ${ORB_WASM_IMPORT}/lib/libminizip.a ${ORB_WASM_IMPORT}/lib/libz.a
    ${ORB_WASM_IMPORT}/lib/libdraco.a ${ORB_WASM_IMPORT}/lib/libmeshoptimizer.a)
  target_link_options(orbitaliscope-import PRIVATE
    ${ORB_IMPORT_OPT} -fexceptions -sASSERTIONS=0
    -sENVIRONMENT=worker -sMODULARIZE=1 -sEXPORT_NAME=OrbImport
    # The memory limit of the import, as the desktop's child has by default.
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2048MB
    -sEXPORTED_FUNCTIONS=_orb_import,_orb_import_notice,_orb_import_extensions -sEXPORTED_RUNTIME_METHODS=FS,ccall)
  orb_served_worker(importer import_worker.js orbitaliscope-import)
endif()

# Turning pictures and drawings: giflib and cairo built for WebAssembly from Debian's
# sources (scripts/web-share-lib, into a cache folder named by ORB_WASM_SHARE), with
# the desktop's turntable and drawing commands, as a module of its own that the page
# fetches on the first picture and runs in a Web Worker (share_worker.js).
set(ORB_WASM_SHARE "" CACHE PATH "giflib and cairo built for WebAssembly (scripts/web-share-lib)")
if(ORB_WASM_SHARE)
  set(ORB_SHARE_SOURCES ${ORB_WEB_SOURCES})
  list(FILTER ORB_SHARE_SOURCES EXCLUDE REGEX "/web_main\\.cpp$")
  list(APPEND ORB_SHARE_SOURCES ${PROJECT_SOURCE_DIR}/src/shell/share.cpp ${PROJECT_SOURCE_DIR}/src/shell/thumbnail.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/gif_encoder.cpp ${PROJECT_SOURCE_DIR}/src/platform/vector_drawing.cpp)
  add_executable(orbitaliscope-share ${PROJECT_SOURCE_DIR}/web/share_main.cpp ${ORB_SHARE_SOURCES} ${FONT_CPP})
  target_include_directories(orbitaliscope-share PRIVATE ${PROJECT_SOURCE_DIR}/src ${ORB_WEB_INCLUDE}
    ${ORB_WASM_SHARE}/include ${ORB_WASM_SHARE}/include/cairo)
  target_compile_options(orbitaliscope-share PRIVATE ${ORB_WARNINGS} -Wno-shorten-64-to-32 -O2 -fexceptions)
  target_link_libraries(orbitaliscope-share PRIVATE
    ${ORB_WASM_SHARE}/lib/libcairo.a ${ORB_WASM_SHARE}/lib/libpixman-1.a ${ORB_WASM_SHARE}/lib/libpng16.a
    ${ORB_WASM_SHARE}/lib/libz.a ${ORB_WASM_SHARE}/lib/libgif.a)
  target_link_options(orbitaliscope-share PRIVATE
    -O2 -fexceptions
    -sENVIRONMENT=worker -sMODULARIZE=1 -sEXPORT_NAME=OrbShare -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_FUNCTIONS=_orb_share -sEXPORTED_RUNTIME_METHODS=FS,ccall)
  orb_served_worker(sharer share_worker.js orbitaliscope-share)
endif()
