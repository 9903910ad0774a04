# Libraries that several folders use. One that a single folder needs is found in that folder.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Network Qml Quick Svg Test WebSockets)

add_compile_definitions(QT_NO_KEYWORDS)
# Every QML module of the build lands below this folder, which tests and qmllint import from.
set(VELMOR_QML_FOLDER ${PROJECT_BINARY_DIR}/qml)

# Debian's Python packages belong to Debian's interpreter, which need not be the first on PATH.
find_program(VELMOR_PYTHON python3 HINTS /usr/bin REQUIRED)
