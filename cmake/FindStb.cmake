# FindStb: the header-only stb libraries (Debian's libstb-dev).
# Gives Stb_INCLUDE_DIR and the imported target Stb::Stb. The headers do not
# depend on the target platform, so a cross build may take the build
# machine's.
find_path(Stb_INCLUDE_DIR NAMES stb_truetype.h stb_image.h stb_image_write.h
  PATH_SUFFIXES stb CMAKE_FIND_ROOT_PATH_BOTH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Stb REQUIRED_VARS Stb_INCLUDE_DIR)
if(Stb_FOUND AND NOT TARGET Stb::Stb)
  add_library(Stb::Stb INTERFACE IMPORTED)
  set_target_properties(Stb::Stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${Stb_INCLUDE_DIR}")
endif()
