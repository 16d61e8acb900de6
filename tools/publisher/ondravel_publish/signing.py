"""The minisign signatures of the packages and of the release index, made with the publisher's secret key."""

import os
import subprocess

from .errors import PublishError
from .files import read_text


def sign_file(path, comment, options, signature):
    """The minisign signature text of the file at path, made with the publisher's secret key, written
    to the file signature too."""
    lines = read_text(options.sign_password_file).splitlines() if options.sign_password_file else []
    password = (lines[0] if lines else "") + "\n"
    result = subprocess.run(["minisign", "-S", "-s", options.sign_key, "-m", path, "-x", signature,
                             "-t", comment], input=password,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise PublishError(f"minisign could not sign {os.path.basename(path)} with {options.sign_key}: "
                           f"{' '.join(result.stdout.split()) or 'failed'}")
    return read_text(signature)


def signed_predecessor(chain, version, channels):
    """The version a package's trusted comment names before it: the one before it in its chain. With
    channels, a chain's newest version is whole and reached from other chains too: its comment names
    none, which the component accepts after any version."""
    return None if channels and version is chain.newest() else chain.previous(version)


def sign_packages(chains, packages, options, scratch, channels):
    """For each chain, version name -> its signature text, its trusted comment naming the version
    before it in the chain. A chain's first version, the baseline, is offered to nobody and has no
    version before it: it is not signed, so that every signature names a predecessor (a chain's
    newest with channels aside). The signed file is the package that is published (with
    --changed-only, the changed files). A package that chains share under one comment is signed once."""
    made, result = {}, []
    for chain, chain_packages in zip(chains, packages):
        signatures = {}
        for version in chain.versions[1:]:
            previous = signed_predecessor(chain, version, channels)
            comment = f"application={options.application} version={version.name}" + \
                (f" previous={previous.name}" if previous else "")
            path = chain_packages[version.name][0]
            if (path, comment) not in made:
                signature = os.path.join(scratch, f"{version.file_name}.{len(made)}.minisig")
                made[(path, comment)] = sign_file(path, comment, options, signature)
            signatures[version.name] = made[(path, comment)]
        result.append(signatures)
    return result
