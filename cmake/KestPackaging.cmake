# The packages users install: on Linux a Debian package made by CPack
# (Kest.clap where Linux hosts look for CLAP plug-ins, kest-host with its
# manual page, the manual and the copyright file), in the Windows build an
# installer made by makensis from packaging/windows/kest.nsi.

set(KEST_VENDOR "Quillfen")
set(KEST_PACKAGE_CONTACT "Quillfen <kest@quillfen.example>"
  CACHE STRING "Maintainer of the Debian package, as 'Name <address>'")
set(KEST_MANUAL ${CMAKE_SOURCE_DIR}/docs/manual.md)
file(GLOB KEST_MANUAL_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/pictures/*.png)

if(WIN32)
  # The installer is built when makensis is at hand (the test command
  # installs it); the plain build and the demo do not need it.
  find_program(KEST_MAKENSIS makensis)
  set(KEST_INSTALLER ${CMAKE_BINARY_DIR}/packages/Kest-${PROJECT_VERSION}-setup.exe)
  set(KEST_NSI ${CMAKE_SOURCE_DIR}/packaging/windows/kest.nsi)
  # One command line for the target and for the test that builds an older
  # installer to upgrade from.
  set(KEST_MAKENSIS_ARGS -V2 -WX -INPUTCHARSET UTF8
    "-DKEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "-DKEST_PUBLISHER=${KEST_VENDOR}")
  if(KEST_MAKENSIS)
    add_custom_command(OUTPUT ${KEST_INSTALLER}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packages
      COMMAND ${KEST_MAKENSIS} ${KEST_MAKENSIS_ARGS} "-DKEST_VERSION=${PROJECT_VERSION}"
              "-DKEST_MODULE=$<TARGET_FILE:Kest>" "-DKEST_OUTFILE=${KEST_INSTALLER}" ${KEST_NSI}
      DEPENDS Kest ${KEST_NSI} ${KEST_MANUAL} ${KEST_MANUAL_PICTURES} ${CMAKE_SOURCE_DIR}/LICENSE
      COMMENT "Windows installer ${KEST_INSTALLER}"
      VERBATIM)
    add_custom_target(installer ALL DEPENDS ${KEST_INSTALLER})
  endif()
  return()
endif()

if(NOT TARGET kest-host)
  return()
endif()

include(GNUInstallDirs)
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/kest)
set(_generated ${CMAKE_BINARY_DIR}/packaging)

# The manual's pictures, drawn by kest-host from the demo programme and
# checked in: cmake --build --preset linux --target manual_pictures
add_custom_target(manual_pictures
  COMMAND ${CMAKE_SOURCE_DIR}/tools/make_manual_pictures.sh $<TARGET_FILE:kest-host>
          ${CMAKE_SOURCE_DIR}/docs/pictures
  DEPENDS kest-host Kest
  USES_TERMINAL
  VERBATIM)

install(TARGETS Kest LIBRARY DESTINATION lib/clap)
install(TARGETS kest-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KEST_MANUAL} DESTINATION ${_doc})
install(FILES ${KEST_MANUAL_PICTURES} DESTINATION ${_doc}/pictures)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${_doc})

# The manual page from kest-host's own help texts, and the changelog,
# both compressed as Debian keeps them. gzip -n leaves out the time stamp, so
# the same tree gives the same package.
find_program(KEST_HELP2MAN help2man)
if(KEST_HELP2MAN)
  add_custom_command(OUTPUT ${_generated}/kest-host.1.gz
    COMMAND ${CMAKE_SOURCE_DIR}/tools/make_man_page.sh $<TARGET_FILE:kest-host> ${_generated}/kest-host.1
    COMMAND gzip -9nf ${_generated}/kest-host.1
    DEPENDS kest-host ${CMAKE_SOURCE_DIR}/tools/make_man_page.sh
    COMMENT "Manual page kest-host.1 from kest-host's help texts"
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${_generated}/kest-host.1.gz)
  install(FILES ${_generated}/kest-host.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
string(TIMESTAMP _changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
# A native package (no Debian revision): its changelog is changelog.gz.
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${_generated}/changelog @ONLY)
add_custom_command(OUTPUT ${_generated}/changelog.gz
  COMMAND gzip -9nkf ${_generated}/changelog
  DEPENDS ${_generated}/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${_generated}/changelog.gz)
install(FILES ${_generated}/changelog.gz DESTINATION ${_doc})

set(CPACK_PACKAGE_NAME kest)
set(CPACK_PACKAGE_VENDOR ${KEST_VENDOR})
set(CPACK_PACKAGE_CONTACT ${KEST_PACKAGE_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipper and stereo-linked sample-peak limiter (CLAP plug-in)")
set(CPACK_PACKAGE_DESCRIPTION
  "Kest is a CLAP audio-effect plug-in: input gain, a soft-knee clipper and
output gain, then a stereo-linked sample-peak limiter with release, threshold
and ceiling. It measures the integrated loudness of its output, and its
editor shows six seconds of peaks and gain reduction and the spectra of
neighbouring stages.

The package also holds kest-host, a command-line CLAP host that renders
audio files through Kest and draws pictures of its editor.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Directories owned by the package get the usual modes whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
