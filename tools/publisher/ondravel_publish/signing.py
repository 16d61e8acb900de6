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


def sign_packages(versions, packages, options, scratch):
    """Each version's signature text, its trusted comment naming the version before it in the depot.
    The baseline is offered to nobody and has no version before it: it is not signed, so that every
    signature names a predecessor. The signed file is the package that is published (with
    --changed-only, the changed files)."""
    signatures = {}
    for previous, version in zip(versions, versions[1:]):
        comment = f"application={options.application} version={version.name} previous={previous.name}"
        signature = os.path.join(scratch, f"{version.file_name}.minisig")
        signatures[version.name] = sign_file(packages[version.name][0], comment, options, signature)
    return signatures
