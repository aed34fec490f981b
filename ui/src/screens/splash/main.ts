// Script of the launch card page.
import { installSplashCard } from './card';

installSplashCard(document, window);
