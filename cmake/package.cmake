# The Debian package of the driver package: `cpack -G DEB` in a built tree makes
# kestron-r42_<version>_<arch>.deb from the install rules, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${R42_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "KESTRON")
set(CPACK_PACKAGE_CONTACT "KESTRON R-42 driver team <r42-driver@kestron.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KESTRON R-42 dye-sublimation photo printer driver package")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "The driver modules of the KESTRON R-42, the platform they run on, and the installer and "
       "tools that put the printer into a platform root.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The run-time dependencies are those the programs and modules really link, as dpkg-shlibdeps
# finds them; the platform library is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${R42_OUTPUT_DIR})
# The platform library lies in the system's library folder, so the package's scripts run ldconfig
# on install and removal (CPack adds them) and the loader's cache never names a file that is gone.
include(CPack)
