# Outside libraries of the render client and the render command
# (docs/imagery.md): libcurl for the one HTTPS request of the client (the
# pure layer), libsecret for the Secret Service that keeps the service key
# (the add-in layer). src/layers.txt links them by these target names.
find_package(CURL REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
