# What `cmake --install` puts in place: the program and the probe, the
# desktop entry, and the icon in the hicolor theme.
include(GNUInstallDirs)

install(TARGETS avishow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET avishow-probe)
  install(TARGETS avishow-probe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/cmake/avishow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${AVISHOW_ICON_THEME} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
