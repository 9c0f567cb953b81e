# Sourced by the checks that need a mount namespace of their own.
# private_mount_namespace_refused: prints why, and succeeds, when this
# machine refuses a private mount namespace (a chroot whose root is no
# mount point, an unprivileged container); fails, printing nothing, where
# one can be made.
private_mount_namespace_refused() {
  local refused
  refused=$(unshare --mount --propagation private -- true 2>&1) && return 1
  echo "${refused:-unshare --mount failed}"
}
