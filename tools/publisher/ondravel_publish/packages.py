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
    os.makedirs(scratch, exist_ok=True)
    package = os.path.join(scratch, f"{version.file_name}.{options.format}")
    tree = tree_to_pack(version, previous, options, scratch)
    (zip_tree if options.format == "zip" else seven_zip_tree)(tree, package)
    return package, options.format


def packed_against(chain, version, options, channels):
    """The version that a version's package in a chain is made against: the one before it in the
    chain, or None for a whole package. With channels, each chain's newest version is packed whole:
    a host of another chain (a tester back on stable) is offered it alone."""
    if not options.changed_only or (channels and version is chain.newest()):
        return None
    return chain.previous(version)


def build_chain_packages(chains, options, scratch, channels):
    """For each chain, version name -> (package path, extension, the version it is made against or
    None). A package two chains share, made against the same version, is built once."""
    built, result = {}, []
    for chain in chains:
        packages = {}
        for version in chain.versions:
            against = packed_against(chain, version, options, channels)
            key = (version.name, against.name if against else None)
            if key not in built:
                folder = os.path.join(scratch, str(len(built)))
                built[key] = build_package(version, against, options, folder) + (against,)
            packages[version.name] = built[key]
        result.append(packages)
    return result
