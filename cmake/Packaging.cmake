# CPack settings of the Debian package: `cpack -G DEB` in the build folder, or
# scripts/package.sh. It holds what `cmake --install` puts under the prefix,
# here /usr.
set(VELMORA_PACKAGE_MAINTAINER "The Velmora developers <maintainers@velmora.example>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tag editor for MP3, FLAC, M4A, APE and OGG files")
# The long description under that summary, as Debian shows it: lines
# under 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Velmora edits the text tags of audio files, one by one or for a whole
list at once, repairs text stored in legacy code pages (Chinese,
Japanese, Western and more), and saves in place or as copies in an
output folder. Every save is written to a copy and checked before it
replaces the file.

The command-line tool velmora-tags reads and writes tags through the
same engine.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries it links come from dpkg-shlibdeps; these are loaded at run
# time and so invisible to it: Qt's playback backend crashes without the
# GStreamer plugins, and covers in TIFF and other formats need Qt's extra
# image plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, gstreamer1.0-libav, fonts-noto-cjk | fonts-droid-fallback")

include(CPack)
