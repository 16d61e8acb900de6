"""ondravel-publish: turns a depot of version trees into what the Ondravel component downloads.

A depot is a folder with one subfolder per version:

    DEPOT/versions.txt          optional: the version names in order, oldest first, one a line
                                ('#' starts a comment); without it the subfolders in version order
    DEPOT/<version>/files/      the version's tree, packed by this tool, Unix modes kept
    DEPOT/<version>/package.zip a ready package published as it is (or package.7z, package.rar),
                                instead of files/
    DEPOT/<version>/description.txt  optional: the description shown to users; its lines are
                                joined with a blank
    DEPOT/<version>/blocking    optional flag file: a download run ends after this version
    DEPOT/<version>/kind        optional: "0" (default) or "1", the kind handed to the host
    DEPOT/<version>/split       optional: sizes of the leading parts of this version's package
                                (bytes, K or M suffix); the rest is the last part

The first version is the baseline: hosts that run it are offered every later one; nobody is
offered the first version itself.

--server DIR writes an nginx update server: DIR/html/<base>/ holds the agents' answers (chosen by
the query's version argument) and the packages, split into parts, DIR/nginx/ the configuration:
http.conf (http context), locations.conf (server context), htpasswd and a standalone nginx.conf.
--local DIR writes a local update source: the list file and the packages "inter<version>.<mode>"
(version with '.' turned into '_'), for LOCAL_DIR and LOCAL_FILENAME.

--sign-key FILE signs every package but the baseline's with minisign (its secret key;
--sign-password-file FILE for an encrypted one), with the trusted comment "application=NAME
version=V previous=P" (P the version before V in the depot): the server answers the agent
SignatureVersion with the signature, the local source holds it as "<package>.minisig" beside the
package.

Each source gets a release index (index.py; the README's section "The release index"): the versions
in order and the size and SHA-256 of every answer, package and part, under a serial one above the
live index's and an expiry (--expires, default 7d), signed with --sign-key. The server answers the
agent IndexVersion with the index and its signature; the local source holds "<list>.index" and its
".minisig" beside the list file. --refresh-index signs the live indexes again with the next serial
and a new expiry, touching nothing else.

A server publication is atomic: the new tree is written beside the live one, in
DIR/publications/, and DIR/html/<base> (a symbolic link) is swapped to it with one rename. The
previous publication's parts stay reachable until the next publication, so that a host in the
middle of a download finishes it; a package that changed gets parts of new names.
"""

VERSION = "5.1.0"
