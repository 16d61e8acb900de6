"""The packages' minisign signatures, made with the publisher's secret key."""

import os
import subprocess

from .errors import PublishError
from .files import read_text


def sign_package(package, comment, options, signature):
    """The minisign signature of the package, made with the publisher's secret key."""
    lines = read_text(options.sign_password_file).splitlines() if options.sign_password_file else []
    password = (lines[0] if lines else "") + "\n"
    result = subprocess.run(["minisign", "-S", "-s", options.sign_key, "-m", package, "-x", signature,
                             "-t", comment], input=password,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise PublishError(f"minisign could not sign {os.path.basename(package)} with {options.sign_key}: "
                           f"{' '.join(result.stdout.split()) or 'failed'}")
    return read_text(signature)


def sign_packages(versions, packages, options, scratch):
    """Each version's signature text, its trusted comment naming the version before it in the depot.
    The signed file is the package that is published (with --changed-only, the changed files)."""
    signatures = {}
    for position, version in enumerate(versions):
        tokens = [f"application={options.application}", f"version={version.name}"]
        if position > 0:
            tokens.append(f"previous={versions[position - 1].name}")
        signature = os.path.join(scratch, f"{version.file_name}.minisig")
        signatures[version.name] = sign_package(packages[version.name][0], " ".join(tokens), options, signature)
    return signatures
