"""Each version's package: a ready one as it is, or its tree packed whole or reduced to its changes."""

import os
import sys

from .archives import check_ready_package, seven_zip_tree, zip_tree
from .changes import changed_tree


def named(paths, limit=10):
    return ", ".join(paths[:limit]) + (f" and {len(paths) - limit} more" if len(paths) > limit else "")


def tree_to_pack(version, previous, options, scratch):
    """The tree to pack for a version: whole, or with --changed-only what differs from the version
    before it, saying what it leaves out and what it cannot express."""
    if not options.changed_only or previous is None:
        return version.tree
    if previous.ready:
        print(f"ondravel-publish: {version.name}: packed whole: {previous.name} is a ready package, "
              "whose files --changed-only cannot compare")
        return version.tree
    tree, unchanged, removed = changed_tree(version, previous, scratch)
    print(f"ondravel-publish: {version.name}: --changed-only leaves out {len(unchanged)} files unchanged "
          f"since {previous.name}" + (f": {named(unchanged)}" if unchanged else ""))
    if removed:
        print(f"ondravel-publish: warning: {version.name}: removed since {previous.name}, but kept by the hosts "
              f"(a package adds and replaces files, it cannot remove one): {named(removed)}", file=sys.stderr)
    return tree


def build_package(version, previous, options, scratch):
    if version.ready:
        check_ready_package(version.ready[0])
        return version.ready[0], os.path.splitext(version.ready[0])[1][1:]
    package = os.path.join(scratch, f"{version.file_name}.{options.format}")
    tree = tree_to_pack(version, previous, options, scratch)
    if options.format == "zip":
        zip_tree(tree, package, fixed_times=options.delta)
    else:
        seven_zip_tree(tree, package)
    return package, options.format


def build_packages(versions, options, scratch):
    """Version name -> (package path, extension)."""
    return {version.name: build_package(version, versions[position - 1] if position else None, options, scratch)
            for position, version in enumerate(versions)}
