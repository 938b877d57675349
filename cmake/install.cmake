# Installs the programs where a Linux desktop expects them: the two programs, the menu entry and
# icon, the manual pages, the README and examples; and packs them as a .deb (cpack -G DEB).

include(GNUInstallDirs)
# The package's name, lower case, as Debian names the folder.
set(velmora_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora)

if(TARGET velmora)
  install(TARGETS velmora velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Relocations resolved at start and then made read-only, as Debian's hardening asks.
  target_link_options(velmora PRIVATE -Wl,-z,relro,-z,now)
  target_link_options(velmora-cli PRIVATE -Wl,-z,relro,-z,now)
  # Where the program sits in the build tree, so that it can tell a build from an installation.
  target_compile_definitions(velmora PRIVATE VELMORA_BUILD_TREE_PROGRAM="$<TARGET_FILE:velmora>")
endif()
install(FILES packaging/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES resources/velmora-256.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME velmora.png)

# Manual pages and the changelog are compressed as Debian's policy asks (gzip -9n: no name, no time).
set(velmora_manual_pages velmora.1 velmora-cli.1)
set(velmora_compressed)
foreach(page ${velmora_manual_pages})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${page} > ${out}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${page} VERBATIM)
  list(APPEND velmora_compressed ${out})
endforeach()
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.Debian > ${changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.Debian VERBATIM)
add_custom_target(velmora_documents ALL DEPENDS ${velmora_compressed} ${changelog})
install(FILES ${velmora_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB velmora_examples ${CMAKE_CURRENT_SOURCE_DIR}/examples/*.txt ${CMAKE_CURRENT_SOURCE_DIR}/examples/*.csv
     ${CMAKE_CURRENT_SOURCE_DIR}/examples/*.tsv)
# The README's pictures beside it, so that its links work where it is installed.
file(GLOB velmora_pictures ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.png)
install(FILES README.md packaging/copyright ${changelog} DESTINATION ${velmora_docdir})
install(FILES ${velmora_examples} DESTINATION ${velmora_docdir}/examples)
install(FILES ${velmora_pictures} DESTINATION ${velmora_docdir}/docs)

# The .deb: its dependencies computed from the binaries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmora developers <developers@velmora.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora developers <developers@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fit a shared-frequency sinusoid to observation data")
set(CPACK_PACKAGE_DESCRIPTION "Velmora fits F = M + A sin(B t + C) to observations of one or more\n\
processes: one angular frequency B shared by all, a level, amplitude and\n\
phase for each. Pick a plain-text file, see the data plotted one band per\n\
process, and get the fitted curves, the period, standard errors and\n\
warnings. The command-line tool velmora-cli reads, fits, draws and\n\
batch-processes the same files without the window.")
# The window needs a platform plugin to open on a desktop, which no library link reveals.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own dialogs (file chooser, message boxes) speak the window's language only with Qt's catalogues.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
