#!/usr/bin/env python3
"""Makes a release of Vembra Notes from a build's files into an output folder:

  1. both programs, signed with Authenticode when a certificate is given;
  2. from them, the per-machine and the per-user package and the portable zip;
  3. both packages signed;
  4. when the folder the release will be published under is known, the Windows Package
     Manager's manifests of both packages in winget/ (winget_manifest.py);
  5. SHA256SUMS of every file written, in sha256sum's format.

Everything is made in a temporary folder first: the output folder receives the files only once
every step has succeeded, so a failure leaves it as it was.

The build's files come from the inputs file that the build writes (release_inputs.py).
Settings come from the environment:
  VEMBRA_SIGN_CERT           the PKCS#12 certificate to sign with; unset: an unsigned release
  VEMBRA_SIGN_PASSWORD_FILE  the file holding its password
  VEMBRA_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional)
  VEMBRA_RELEASE_URL         the https folder the release will be published under; unset: no
                             manifests
  SOURCE_DATE_EPOCH          the time that every file in the packages carries (optional)
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

import authenticode
import build_package
import msi_summary
import release_inputs
import winget_manifest

SIGNATURE_DESCRIPTION = "Vembra Notes"
CHECKSUMS = "SHA256SUMS"
PROGRAM_NAMES = {"host_exe": "vembranotes.exe", "bridge_exe": "vembra_mcp.exe"}


class ReleaseError(Exception):
    pass


def signer_from(environment):
    """The signer that the settings ask for, or None for an unsigned release."""
    certificate = environment.get("VEMBRA_SIGN_CERT", "")
    password_file = environment.get("VEMBRA_SIGN_PASSWORD_FILE", "")
    timestamp_url = environment.get("VEMBRA_SIGN_TIMESTAMP_URL", "")
    if not certificate:
        # Half the settings is a mistake, never a reason to release unsigned.
        stray = [name for name, value in (("VEMBRA_SIGN_PASSWORD_FILE", password_file),
                                          ("VEMBRA_SIGN_TIMESTAMP_URL", timestamp_url)) if value]
        if stray:
            raise ReleaseError("%s is set but VEMBRA_SIGN_CERT is not" % " and ".join(stray))
        return None
    if not password_file:
        raise ReleaseError("VEMBRA_SIGN_CERT is set but VEMBRA_SIGN_PASSWORD_FILE is not: "
                           "give the file that holds the certificate's password")
    return authenticode.Signer(certificate, password_file, timestamp_url)


def release_folder_url(environment):
    """The folder the release will be published under, or None: then no manifests."""
    text = environment.get("VEMBRA_RELEASE_URL", "")
    return winget_manifest.folder_url(text) if text else None


def source_date(environment):
    text = environment.get("SOURCE_DATE_EPOCH", "")
    if not text:
        return build_package.ZIP_EPOCH
    if not text.isdigit():
        raise ReleaseError("SOURCE_DATE_EPOCH is not a number of seconds: %r" % text)
    return int(text)


def write_checksums(folder, names):
    with open(os.path.join(folder, CHECKSUMS), "w", encoding="utf-8", newline="\n") as f:
        for name in names:
            with open(os.path.join(folder, name), "rb") as written:
                digest = hashlib.file_digest(written, "sha256").hexdigest()
            f.write("%s  %s\n" % (digest, name))


def publish(work, names, output_dir):
    """Moves the finished files into the output folder, the checksums last; a failure on the
    way takes back what this run had already put there."""
    os.makedirs(output_dir, exist_ok=True)
    placed = []
    try:
        for name in names:
            target = os.path.join(output_dir, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(work, name), target + ".partial")
            os.replace(target + ".partial", target)
            placed.append(target)
    except OSError:
        for path in placed + [os.path.join(output_dir, n + ".partial") for n in names]:
            if os.path.exists(path):
                os.remove(path)
        raise
    return placed


def remove_earlier_manifests(output_dir, log):
    """A release without manifests leaves none of an earlier release beside it: they would
    describe other files under this release's names."""
    folder = os.path.join(output_dir, winget_manifest.FOLDER)
    for name in winget_manifest.FILE_NAMES.values():
        path = os.path.join(folder, name)
        try:
            if os.path.exists(path):
                os.remove(path)
                log("release: removed %s of an earlier release" % path)
        except OSError as error:
            log("release: could not remove %s of an earlier release: %s" % (path, error.strerror))
    try:
        os.rmdir(folder)
    except OSError:
        pass   # not there, or holds files of someone else's


def release(inputs, output_dir, environment, log=print):
    signer = signer_from(environment)
    folder_url = release_folder_url(environment)
    seconds = source_date(environment)
    if signer:
        log("release: signing as %s" % signer.check())
    work = tempfile.mkdtemp(prefix="vembra-release-")
    try:
        programs = {}
        for key, name in PROGRAM_NAMES.items():
            programs[key] = os.path.join(work, "programs", name)
            os.makedirs(os.path.dirname(programs[key]), exist_ok=True)
            shutil.copyfile(inputs[key], programs[key])
            if signer:
                signer.sign(programs[key], SIGNATURE_DESCRIPTION)
        packages = os.path.join(work, "packages")
        outputs, _, _ = build_package.build(
            inputs["version"], programs["host_exe"], programs["bridge_exe"], inputs["icon"],
            inputs["platform"], packages, wixl=inputs["wixl"], with_zip=True, timestamp=seconds,
            data=inputs["data"], plugin_dir=inputs["plugin_dir"],
            redist_dir=inputs["redist_dir"], log=lambda summary: log("release: " + summary))
        names = [os.path.basename(path) for path in outputs]
        if signer:
            for name in names:
                if name.endswith(".msi"):
                    signer.sign(os.path.join(packages, name), SIGNATURE_DESCRIPTION)
        if folder_url:
            # Of the packages as released: signed.
            names += winget_manifest.write(packages, inputs["version"], {
                scope: os.path.join(packages, build_package.package_name(inputs["version"], scope))
                for scope in build_package.PACKAGE_SUFFIXES}, folder_url, inputs["msiinfo"])
        write_checksums(packages, names)
        placed = publish(packages, names + [CHECKSUMS], output_dir)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for path in placed:
        log("package: %s" % path)
    if not signer:
        log("release: unsigned: VEMBRA_SIGN_CERT is not set, so neither the programs nor the "
            "packages carry a signature (the README's Installing section says how to sign)")
    if not folder_url:
        remove_earlier_manifests(output_dir, log)
        log("release: no package-manager manifests: VEMBRA_RELEASE_URL is not set (the https "
            "folder the release will be published under)")
    return placed


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--inputs", required=True, help="the inputs file that the build writes")
    parser.add_argument("--output-dir", required=True)
    options = parser.parse_args(argv)
    try:
        release(release_inputs.read(options.inputs), options.output_dir, os.environ)
    except (ReleaseError, release_inputs.InputsError, winget_manifest.ManifestError,
            authenticode.SigningError, build_package.PackageError, msi_summary.SummaryError,
            subprocess.SubprocessError, OSError) as error:
        print("release: %s; nothing was written to %s" % (error, options.output_dir),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
