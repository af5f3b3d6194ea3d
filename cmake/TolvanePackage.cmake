# The Debian package: `cpack -G DEB` in the build folder makes
# tolvane_<version>_<arch>.deb with everything `cmake --install` installs
# (the program, libtolvane with its headers and CMake package files, the
# resources, the manual page and the bash completion) under /usr, the
# library in CMAKE_INSTALL_LIBDIR (lib/<multiarch> when the build is
# configured with the prefix /usr, as for Debian). Its dependencies are
# found by dpkg-shlibdeps from the binaries it holds, plus the CJK fonts,
# and it declares the shared library it provides (shlibs).
set(CPACK_PACKAGE_NAME "tolvane")
set(CPACK_PACKAGE_VENDOR "Tolvane developers")
set(CPACK_PACKAGE_CONTACT "Tolvane developers <tolvane-dev@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "barcode maintenance for the master-data items of a business suite")
set(CPACK_PACKAGE_DESCRIPTION
    "A modal grid window in which a clerk types or scans the barcodes of an item, each checked for uniqueness within its item class; a browse-all view; a search dialog that masks the fields a user may not see; and the tolvane program, which opens a store (a SQLite file or a PostgreSQL database) and drives them, imports and exports barcodes and prints labels. Texts in simplified Chinese, traditional Chinese and English.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The windows and labels draw Chinese texts in Noto Sans CJK (form_fonts.ini,
# the label layout); without a font that has the glyphs they would show
# boxes. dpkg-shlibdeps adds the libraries' packages to this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# The headers include those of the standard library only; a host builds
# against them with a C++20 compiler.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
