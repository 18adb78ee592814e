# Outside libraries of the render client and the render command
# (docs/imagery.md): libcurl for the one HTTPS request of the client and
# libjpeg and libwebp (beside libpng) for reading back the images it is
# answered with (the pure layer), libsecret for the Secret Service that
# keeps the service key (the add-in layer). src/layers.txt links them by
# these target names.
find_package(CURL REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
