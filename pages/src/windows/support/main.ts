import { mount } from "svelte";
import "./base-standin.css";
import "./support.css";
import App from "./App.svelte";

mount(App, { target: document.getElementById("app")! });
