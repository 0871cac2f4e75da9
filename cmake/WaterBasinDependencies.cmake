# The libraries that the engine's two targets use. Included by the build and, installed
# next to the exported targets, by WaterBasinConfig.cmake, so that both find them the same
# way. Leaves what could not be found in WaterBasin_MISSING_DEPENDENCIES.
find_package(X11 QUIET)  # X11::Xft comes with Freetype and Fontconfig
find_package(OpenGL QUIET COMPONENTS OpenGL GLX EGL)  # OpenGL::GLU too
find_package(JPEG QUIET)
find_package(PNG QUIET)

set(WaterBasin_MISSING_DEPENDENCIES)
foreach(target IN ITEMS X11::X11 X11::Xft OpenGL::GL OpenGL::GLX OpenGL::EGL OpenGL::GLU JPEG::JPEG
                       PNG::PNG)
  if(NOT TARGET ${target})
    list(APPEND WaterBasin_MISSING_DEPENDENCIES ${target})
  endif()
endforeach()
set(WaterBasin_DEPENDENCY_PACKAGES
  "libx11-dev libxft-dev libfontconfig-dev libgl-dev libegl-dev libglu1-mesa-dev libjpeg-dev libpng-dev")
