# The player: our platform layer over Qt 6 Widgets, the playback loops, the windows
# and the command-line runner, as one library (the GUI tests link it), and the
# executable around it.
set(CMAKE_AUTOMOC ON)
file(GLOB ZARVIN_APP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/playback/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/playback/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.h)
add_library(zarvin_app STATIC ${ZARVIN_APP_SOURCES})
target_include_directories(zarvin_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The pictures of the buttons, the icon and the about picture are generated at build
# time into their own resource library; the player works (with empty pictures)
# without it.
target_link_libraries(zarvin_app
  PUBLIC zarvin_core Qt6::Widgets $<TARGET_NAME_IF_EXISTS:zarvin_resources>
  PRIVATE zarvin_warnings)
# On X11 the platform layer tells the window manager what Qt cannot (frame extents,
# an empty window name, a window without boxes); without xcb it does without.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(XCB IMPORTED_TARGET xcb)
endif()
if(TARGET PkgConfig::XCB)
  target_link_libraries(zarvin_app PRIVATE PkgConfig::XCB)
  target_compile_definitions(zarvin_app PRIVATE ZARVIN_HAVE_XCB)
endif()
# QT_NO_KEYWORDS: the core's names (a frame record's `slots`) must not meet Qt's
# `slots`/`signals` macros; Qt code here uses Q_SLOTS and Q_SIGNALS.
target_compile_definitions(zarvin_app
  PUBLIC QT_NO_KEYWORDS $<$<TARGET_EXISTS:zarvin_resources>:ZARVIN_HAVE_RESOURCES>)

add_executable(zarvin ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(zarvin PRIVATE zarvin_app zarvin_version zarvin_warnings)
set(CMAKE_AUTOMOC OFF)
