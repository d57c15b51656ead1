# shellcheck shell=bash
# The tablet architectures, sourced by the tablet scripts: ARCH (aarch64, the
# default, for the Paper Pro and Move; armv7 for the reMarkable 1 and 2) sets
# everything that differs between them. The aarch64 names stay those of the
# first build (build-aarch64/quorlin-tablet.tar.gz).
tablet_arch() {
  ARCH="${1:-${ARCH:-aarch64}}"
  case "$ARCH" in
    aarch64)
      deb_arch=arm64
      triplet=aarch64-linux-gnu
      qemu=qemu-aarch64-static
      elf_machine='AArch64'
      tarball_name=quorlin-tablet.tar.gz
      devices=(pp move pure)
      openssl_target=linux-aarch64
      c_flags=""
      ;;
    armv7)
      deb_arch=armhf
      triplet=arm-linux-gnueabihf
      qemu=qemu-arm-static
      elf_machine='ARM$'
      tarball_name=quorlin-tablet-armv7.tar.gz
      devices=(rm2)
      openssl_target=linux-armv4
      # 64-bit time_t and file offsets, as armv7.cmake sets for CMake builds.
      c_flags="-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64"
      ;;
    *)
      echo "tablet: ARCH is aarch64 (Paper Pro, Move, Paper Pure) or armv7 (reMarkable 1 and 2), not $ARCH" >&2
      return 1
      ;;
  esac
  out_dir="build-$ARCH"
  toolchain_file="scripts/tablet/$ARCH.cmake"
}
