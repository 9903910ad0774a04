# Shared by ./run, ./test and ./bench, which source it from the project's root.

# Installs those of tools/packages.txt that are missing.
install_packages() {
    local package missing=() as_root=()
    local installed
    installed=$(dpkg-query --show --showformat='${db:Status-Status} ${Package}\n')
    while read -r package; do
        grep -qxF "installed $package" <<<"$installed" || missing+=("$package")
    done < <(grep '^[a-z]' tools/packages.txt)
    ((${#missing[@]})) || return 0

    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null; then
            echo "Debian packages are missing, and installing them needs root, but there is no sudo." >&2
            echo "As root, run:" >&2
            echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
            return 1
        fi
        as_root=(sudo)
    fi
    echo "Installing missing Debian packages: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    [[ -f build/$preset/build.ninja ]] || cmake --preset "$preset" --log-level=WARNING
    cmake --build --preset "$preset" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
        --target "${@:-all}"
}
